/*
 * Holds one transform at a time and offers it again while the pixel format and both profile files
 * are unchanged. Keep replaces the held one, so a pointer from an earlier Find or Keep must not be
 * used afterwards.
 */
#include "Image/IccTransforms.h"

IccTransforms::Found IccTransforms::Find(const char* inputProfile, const char* outputProfile,
                                         cmsUInt32Number format) const
{
    if (!m_kept || m_kept->format != format) {
        return {};
    }
    std::optional<FileIdentity> input = FileIdentity::Of(inputProfile);
    std::optional<FileIdentity> output = FileIdentity::Of(outputProfile);
    // Two empty optionals compare equal, so unreadable profiles are turned away before the
    // comparison.
    if (!input || !output || m_kept->input != input || m_kept->output != output) {
        return {};
    }
    return {m_kept->transform.get(), m_kept->identity};
}

IccTransforms::Found IccTransforms::Keep(const char* inputProfile, const char* outputProfile,
                                         cmsUInt32Number format, TransformPtr transform,
                                         bool identity)
{
    m_kept.emplace(Kept {FileIdentity::Of(inputProfile), FileIdentity::Of(outputProfile), format,
                         std::move(transform), identity});
    return {m_kept->transform.get(), identity};
}
