// Reading and writing the icon file format of the tool-bar pictures: one
// image at 32 bits per pixel (blue, green, red, alpha, rows bottom-up) with
// its 1-bit transparency mask.  No Qt, so tests and tools can use it too.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace isp {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // row by row from the top, 0xAARRGGBB
};

// Decodes an icon file holding a 32-bit image (the first image when there
// are several).  False for anything else or a damaged file.
bool DecodeIcon(const Bytes& file, IconImage& out);

// Encodes one 32-bit image as an icon file.
Bytes EncodeIcon(const IconImage& image);

}  // namespace isp
