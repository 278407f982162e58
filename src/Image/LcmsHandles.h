#pragma once
// Owners of Little CMS handles: a profile is closed and a transform deleted
// when its owner goes, on every path out of the code that opened it.

#include <lcms2.h>

#include <memory>

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformPtr = std::unique_ptr<void, TransformDelete>;
