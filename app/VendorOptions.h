#pragma once
// A model's own settings as vendor attributes of its printers and jobs: one
// attribute per option of the model, named after the option's text
// ("kelvo-ribbon", "kelvo-print-temperature"), whose keywords are the
// option's choices ("ymcko", "minus10") with the same default as the PPD.
// Two-sided printing and monochrome are the standard sides and
// print-color-mode instead.

#include <pappl/pappl.h>

#include <map>
#include <string>
#include <vector>

#include "Job/ModelTable.h"

struct VendorAttribute {
    std::string name;
    const ModelOption* option;
    std::vector<std::string> keywords; // one per choice, in the option's order
};

// The vendor attributes of a model, made once and kept for the process.
const std::vector<VendorAttribute>& VendorAttributes(const ModelRow& model);

// Declares the attributes with their choices and defaults in the printer's
// driver data and attributes.
void AddVendorOptions(const ModelRow& model, pappl_pr_driver_data_t* data, ipp_t* attrs);

// The texts the web interface shows for the attributes and their keywords,
// as a strings file ("kelvo-ribbon" = "Ribbon"; "kelvo-ribbon.ymck" = "YMCK";)
// for every model.
std::string VendorStrings();

// The values of a job's vendor attributes by name: the job's own, else the
// printer's default, else the model's; a value that is none of the
// attribute's choices is passed over and named ("kelvo-ribbon=rainbow") in
// refused.
using VendorValues = std::map<std::string, std::string>;
VendorValues JobVendorValues(const ModelRow& model, const pappl_pr_options_t& options,
                             pappl_printer_t* printer, std::vector<std::string>* refused = nullptr);

// The code of the choice the values give for the option keyword; -1 when the
// model has no such attribute or the value is none of its keywords.
int VendorChoiceCode(const ModelRow& model, const VendorValues& values, const char* keyword);
