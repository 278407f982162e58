#pragma once
// The ICC transforms of a job. Every page of a job is converted between the
// same two profiles, so the transform made from the profile files for the
// first page is kept and reused by the later pages while both files stay the
// same. Each job keeps its own (JobLocal): jobs on other printers convert
// their pages at the same time.

#include <lcms2.h>

#include <optional>

#include "Image/FileIdentity.h"
#include "Image/JobLocal.h"
#include "Image/LcmsHandles.h"

class IccTransforms {
public:
    using TransformPtr = ::TransformPtr;

    // A kept transform; identity when it keeps every colour as it is (see
    // Image/IccIdentity.h), so that pages need not go through it.
    struct Found {
        cmsHTRANSFORM transform = nullptr;
        bool identity = false;
    };

    // The transforms of the calling thread's job.
    static IccTransforms& OfJob() { return JobLocal<IccTransforms>::Get(); }

    // The transform kept for the two profile files and the pixel format
    // (TYPE_BGR_8 or TYPE_RGB_8 on both sides); a null transform when none is.
    Found Find(const char* inputProfile, const char* outputProfile, cmsUInt32Number format) const;
    // Keeps transform, made from the two profile files for that pixel format,
    // in place of the one kept before; returns it.
    Found Keep(const char* inputProfile, const char* outputProfile, cmsUInt32Number format,
               TransformPtr transform, bool identity);

private:
    // The one transform kept, and the profile files it was made from (none
    // when a file's identity could not be read: it is then made again).
    struct Kept {
        std::optional<FileIdentity> input;
        std::optional<FileIdentity> output;
        cmsUInt32Number format;
        TransformPtr transform;
        bool identity;
    };
    std::optional<Kept> m_kept;
};
