#pragma once
// The documents the application prints and how: PWG and Apple raster come
// page by page through the card job's callbacks; JPEG and PNG photos are
// decoded here with the project's image library and handed to the library's
// image placement, once per copy; anything else is refused.

#include <pappl/pappl.h>

// The drivers' own document format. No client document is ever printed as
// it is: the photo filters lead to it, and a document that stays of this type
// is one nobody could recognise.
inline constexpr const char* kDriverFormat = "application/octet-stream";

// Adds the photo filters to the system; before it runs.
void AddDocumentFilters(pappl_system_t* system);

// The drivers' callback for a document of their own format: refused, with
// the reason as the job's message.
bool RefuseUnknownDocument(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
