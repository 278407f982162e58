#pragma once
// A job whose printer's device cannot be opened (a USB printer that is not
// attached or switched off, a network printer that does not take the
// connection) waits in the library, which retries every few seconds without
// a word to the job: every few seconds such jobs get a message that names the
// device they wait for.

#include <pappl/pappl.h>

// Starts the watch on the system's printers; later calls do nothing.
void WatchDeviceWaits(pappl_system_t* system);
