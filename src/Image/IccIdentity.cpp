#include "Image/IccIdentity.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// What decides the colours of a profile of primaries and tone curves.
constexpr std::array kColourTags = {cmsSigMediaWhitePointTag, cmsSigChromaticAdaptationTag,
                                    cmsSigRedColorantTag,     cmsSigGreenColorantTag,
                                    cmsSigBlueColorantTag,    cmsSigRedTRCTag,
                                    cmsSigGreenTRCTag,        cmsSigBlueTRCTag};

// Colour tables take precedence over primaries and curves for some intent.
constexpr std::array kTableTags = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                                   cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag,
                                   cmsSigDToB2Tag, cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag};

// The tag's bytes as stored in the file; empty when it is missing.
std::vector<unsigned char> RawTag(cmsHPROFILE profile, cmsTagSignature tag)
{
    const cmsUInt32Number size = cmsReadRawTag(profile, tag, nullptr, 0);
    std::vector<unsigned char> bytes(size);
    if (size > 0 && cmsReadRawTag(profile, tag, bytes.data(), size) != size)
        bytes.clear();
    return bytes;
}

bool IsShaperOnly(cmsHPROFILE profile)
{
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile))
        return false;
    for (cmsTagSignature tag : kTableTags) {
        if (cmsIsTag(profile, tag))
            return false;
    }
    return true;
}

bool SameColourTags(cmsHPROFILE input, cmsHPROFILE output)
{
    if (cmsGetPCS(input) != cmsGetPCS(output) ||
        cmsGetEncodedICCversion(input) != cmsGetEncodedICCversion(output))
        return false;
    for (cmsTagSignature tag : kColourTags) {
        if (cmsIsTag(input, tag) != cmsIsTag(output, tag) ||
            RawTag(input, tag) != RawTag(output, tag))
            return false;
    }
    return true;
}

// Between equal primaries the library's product of one matrix with the
// other's inverse is the unit matrix, and what is left are the tone curves,
// one per channel: the 256 greys try every level of every channel. A grid of
// mixed colours guards against a matrix that stayed in anyway.
bool KeepsProbeColours(cmsHTRANSFORM transform)
{
    constexpr unsigned kGrid = 16; // levels 0, 17, ..., 255
    std::vector<unsigned char> probe;
    probe.reserve(3 * (256 + kGrid * kGrid * kGrid));
    for (unsigned level = 0; level < 256; ++level)
        probe.insert(probe.end(), 3, static_cast<unsigned char>(level));
    for (unsigned b = 0; b < kGrid; ++b) {
        for (unsigned g = 0; g < kGrid; ++g) {
            for (unsigned r = 0; r < kGrid; ++r) {
                // 0, 17, ..., 255 on each channel, crossed with the others' levels.
                probe.push_back(static_cast<unsigned char>(b * 17));
                probe.push_back(static_cast<unsigned char>(g * 17));
                probe.push_back(static_cast<unsigned char>(r * 17));
            }
        }
    }
    std::vector<unsigned char> converted(probe.size());
    cmsDoTransform(transform, probe.data(), converted.data(),
                   static_cast<cmsUInt32Number>(probe.size() / 3));
    return converted == probe;
}

} // namespace

bool IsIdentityTransform(cmsHPROFILE input, cmsHPROFILE output, cmsHTRANSFORM transform)
{
    return input != nullptr && output != nullptr && transform != nullptr && IsShaperOnly(input) &&
           IsShaperOnly(output) && SameColourTags(input, output) && KeepsProbeColours(transform);
}
