#pragma once
// Owner of a FreeImage bitmap that is being built and not yet handed to an
// xImage: it is unloaded if the operation gives up on it.

#include <FreeImage.h>

#include <memory>

struct BitmapUnload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnload>;
