#pragma once
// The ICC transforms of a job. Every page of a job is converted between the
// same two profiles, so the 8-bit B, G, R perceptual transform is made from
// the profile files once and kept for the later pages while both files stay
// the same.

#include <lcms2.h>

#include <memory>
#include <optional>

#include "Image/FileIdentity.h"

class IccTransforms {
public:
    // The transform from inputProfile to outputProfile, or null after logging
    // why it could not be made.
    static cmsHTRANSFORM Get(const char* inputProfile, const char* outputProfile);

private:
    struct TransformDelete {
        void operator()(void* transform) const { cmsDeleteTransform(transform); }
    };
    using TransformPtr = std::unique_ptr<void, TransformDelete>;

    static TransformPtr Create(const char* inputProfile, const char* outputProfile);

    // The one transform kept, and the profile files it was made from (none
    // when a file's identity could not be read: it is then made again).
    struct Kept {
        std::optional<FileIdentity> input;
        std::optional<FileIdentity> output;
        TransformPtr transform;
    };
    static std::optional<Kept> s_kept;
};
