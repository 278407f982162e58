#pragma once
// The ICC transforms of a job. Every page of a job is converted between the
// same two profiles, so the transform made from the profile files for the
// first page is kept and reused by the later pages while both files stay the
// same.

#include <lcms2.h>

#include <optional>

#include "Image/FileIdentity.h"
#include "Image/LcmsHandles.h"

class IccTransforms {
public:
    using TransformPtr = ::TransformPtr;

    // The transform kept for the two profile files, or null.
    static cmsHTRANSFORM Find(const char* inputProfile, const char* outputProfile);
    // Keeps transform, made from the two profile files, in place of the one
    // kept before; returns it.
    static cmsHTRANSFORM Keep(const char* inputProfile, const char* outputProfile,
                              TransformPtr transform);

private:
    // The one transform kept, and the profile files it was made from (none
    // when a file's identity could not be read: it is then made again).
    struct Kept {
        std::optional<FileIdentity> input;
        std::optional<FileIdentity> output;
        TransformPtr transform;
    };
    static std::optional<Kept> s_kept;
};
