/*
 * Resolves a PAPPL job's options into the settings object in two stages. JobVendorValues first
 * picks one valid keyword per vendor attribute and reports what it refused, then Initialize
 * receives two lookups, one from option keyword to choice code and one from option keyword to
 * choice name. Both lookups capture locals by reference, so they are usable only while this call
 * runs.
 */
#include "JobSettings.h"

#include <string>
#include <vector>

#include "Job/ModelTable.h"
#include "VendorOptions.h"

void LoadJobSettings(JobInfo& settings, pappl_job_t* job, const pappl_pr_options_t& options,
                     const ModelRow& model)
{
    std::vector<std::string> refused;
    const VendorValues values = JobVendorValues(model, options, papplJobGetPrinter(job), &refused);
    for (const std::string& setting : refused) {
        // Each refused entry gets its own log line, while the job's message holds one text, so the
        // last entry is what stays there.
        papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                    "%s is not a choice of the printer: its default is used.", setting.c_str());
        papplJobSetMessage(job, "%s is not a choice of the printer: its default is used.",
                           setting.c_str());
        papplJobSetReasons(job, PAPPL_JREASON_WARNINGS_DETECTED, PAPPL_JREASON_NONE);
    }
    const auto codeOf = [&model, &values](const char* keyword) {
        return VendorChoiceCode(model, values, keyword);
    };
    // The standard attributes answer as the spooler's own options do with the
    // model's PPD, which offers black only printing on colour models alone.
    const bool colour = FindModelOption(model, "MonoPrint") != nullptr;
    const auto nameOf = [&options, colour](const char* keyword) -> std::string {
        // Two-sided by either edge gives the same name; a keyword not handled here gives an empty
        // string.
        if (std::string(keyword) == "Duplex")
            return options.sides == PAPPL_SIDES_ONE_SIDED ? "None" : "DuplexNoTumble";
        if (std::string(keyword) == "ColorModel")
            return colour && options.print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ? "Gray"
                                                                                     : "RGB";
        return "";
    };
    settings.Initialize(model, std::to_string(papplJobGetID(job)).c_str(), codeOf, nameOf);
}
