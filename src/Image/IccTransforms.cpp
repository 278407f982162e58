#include "Image/IccTransforms.h"

std::optional<IccTransforms::Kept> IccTransforms::s_kept;

cmsHTRANSFORM IccTransforms::Find(const char* inputProfile, const char* outputProfile)
{
    if (!s_kept) {
        return nullptr;
    }
    std::optional<FileIdentity> input = FileIdentity::Of(inputProfile);
    std::optional<FileIdentity> output = FileIdentity::Of(outputProfile);
    if (!input || !output || s_kept->input != input || s_kept->output != output) {
        return nullptr;
    }
    return s_kept->transform.get();
}

cmsHTRANSFORM IccTransforms::Keep(const char* inputProfile, const char* outputProfile,
                                  TransformPtr transform)
{
    s_kept.emplace(Kept {FileIdentity::Of(inputProfile), FileIdentity::Of(outputProfile),
                         std::move(transform)});
    return s_kept->transform.get();
}
