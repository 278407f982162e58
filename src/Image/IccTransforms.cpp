#include "Image/IccTransforms.h"

std::optional<IccTransforms::Kept> IccTransforms::s_kept;

IccTransforms::Found IccTransforms::Find(const char* inputProfile, const char* outputProfile,
                                         cmsUInt32Number format)
{
    if (!s_kept || s_kept->format != format) {
        return {};
    }
    std::optional<FileIdentity> input = FileIdentity::Of(inputProfile);
    std::optional<FileIdentity> output = FileIdentity::Of(outputProfile);
    if (!input || !output || s_kept->input != input || s_kept->output != output) {
        return {};
    }
    return {s_kept->transform.get(), s_kept->identity};
}

IccTransforms::Found IccTransforms::Keep(const char* inputProfile, const char* outputProfile,
                                         cmsUInt32Number format, TransformPtr transform,
                                         bool identity)
{
    s_kept.emplace(Kept {FileIdentity::Of(inputProfile), FileIdentity::Of(outputProfile), format,
                         std::move(transform), identity});
    return {s_kept->transform.get(), identity};
}
