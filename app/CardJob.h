#pragma once
// A job on a card printer, driven by the library's raster callbacks: every
// page is collected line by line and handed to the same page pipeline the
// CUPS filter drives, through a link on the printer's device.
//
// The pipeline's cancel flag (watched by the status reader), log, kept colour
// transform and mask cache are process-wide, so jobs run one at a time across
// all printers: each job holds one lock from its start to its end.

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
