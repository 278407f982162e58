#pragma once
// A job on a card printer, driven by the library's raster callbacks: every
// page is collected line by line and handed to the same page pipeline the
// CUPS filter drives, through a link on the printer's device.
//
// A job owns its cancel flag, status reader, link, messages, log and caches:
// jobs on different printers run at the same time, each on the library's
// thread of its job, and a busy or silent printer holds up no other.

#include <pappl/pappl.h>

namespace cardjob {

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
               unsigned page);
bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
               const unsigned char* line);
bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

} // namespace cardjob
