#pragma once
// The job settings of a card job from its IPP attributes: the vendor
// attributes give the model's options, sides and print-color-mode answer as
// the spooler's Duplex and ColorModel choices do for the filter.

#include <pappl/pappl.h>

#include "Job/JobInfo.h"
#include "Job/ModelTable.h"

void LoadJobSettings(JobInfo& settings, pappl_job_t* job, const pappl_pr_options_t& options,
                     const ModelRow& model);
