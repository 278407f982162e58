#include "Image/IccTransforms.h"

#include "Log/log4z.h"

namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

}  // namespace

std::optional<IccTransforms::Kept> IccTransforms::s_kept;

cmsHTRANSFORM IccTransforms::Get(const char* inputProfile, const char* outputProfile) {
    std::optional<FileIdentity> input = FileIdentity::Of(inputProfile);
    std::optional<FileIdentity> output = FileIdentity::Of(outputProfile);
    if (input && output && s_kept && s_kept->input == input && s_kept->output == output) {
        return s_kept->transform.get();
    }
    TransformPtr transform = Create(inputProfile, outputProfile);
    if (!transform) {
        return nullptr;
    }
    s_kept.emplace(Kept {input, output, std::move(transform)});
    return s_kept->transform.get();
}

IccTransforms::TransformPtr IccTransforms::Create(const char* inputProfile,
                                                  const char* outputProfile) {
    ProfilePtr input(cmsOpenProfileFromFile(inputProfile, "r"));
    if (!input) {
        LOGFMTE("OpenProfileFromFile %s failed", inputProfile);
        return nullptr;
    }
    ProfilePtr output(cmsOpenProfileFromFile(outputProfile, "r"));
    if (!output) {
        LOGFMTE("OpenProfileFromFile %s failed", outputProfile);
        return nullptr;
    }
    // Both sides are 8-bit B, G, R, the library's own pixel order.
    TransformPtr transform(cmsCreateTransform(input.get(), TYPE_BGR_8, output.get(), TYPE_BGR_8,
                                              INTENT_PERCEPTUAL, 0));
    if (!transform) {
        LOGFMTE("cmsCreateTransform failed");
    }
    return transform;
}
