// The RGBA reader's two halves: the walkers of rgba.cpp and the pixel conversions of rgba_put.cpp.
#pragma once

#include "handle.h"

namespace tagimage {

// Chooses the put routine for the image and builds the maps and conversion states it needs; false when the
// combination has none or a map could not be built.
bool pick_contig_put(TIFFRGBAImage *img);
bool pick_separate_put(TIFFRGBAImage *img);

}  // namespace tagimage
