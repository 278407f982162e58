#pragma once
// A driver per card printer model of the model table ("kelvo_k210c", ...):
// its card as the only media, full bleed, at the model's resolution, its
// sides and colour modes, and its own settings as vendor attributes.

#include <pappl/pappl.h>

#include "Job/ModelTable.h"

int DriverCount();
pappl_pr_driver_t* Drivers();
// The model of a printer's driver, or null.
const ModelRow* DriverModel(const char* driverName);

// The library's driver callback: fills the driver data and attributes of a
// printer made with one of the drivers.
bool FillDriverData(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs,
                    void* context);
