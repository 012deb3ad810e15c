/*
 * Converts between icon file bytes and a top-down pixel array, reading and writing multi-byte
 * fields lowest byte first through Get and Put. Decoding checks the directory entry, then the
 * image header, then the total size, and only after that touches pixels. Encoding writes the same
 * layout in one pass, so every field must be appended in file order.
 */
#include "window/icon_file.h"

namespace isp {

namespace {

// Does no bounds check of its own; the caller must have proved that at + size lies within b. Bytes
// 28 00 00 00 (hex) give 40.
uint32_t Get(const Bytes& b, std::size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

void Put(Bytes& b, uint32_t v, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

constexpr std::size_t kDirSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoSize = 40;

// Mask rows hold one bit per pixel and are padded to whole 32-bit words: width 32 takes 4 bytes,
// width 33 takes 8.
std::size_t MaskStride(int width) {
    return ((static_cast<std::size_t>(width) + 31) / 32) * 4;
}

}  // namespace

bool DecodeIcon(const Bytes& file, IconImage& out) {
    if (file.size() < kDirSize + kEntrySize) return false;
    if (Get(file, 0, 2) != 0 || Get(file, 2, 2) != 1 || Get(file, 4, 2) < 1) return false;
    uint32_t bytes = Get(file, kDirSize + 8, 4);
    uint32_t offset = Get(file, kDirSize + 12, 4);
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (offset > file.size() || bytes > file.size() - offset || bytes < kInfoSize) return false;

    std::size_t info = offset;
    if (Get(file, info, 4) != kInfoSize) return false;
    int32_t width = static_cast<int32_t>(Get(file, info + 4, 4));
    int32_t height2 = static_cast<int32_t>(Get(file, info + 8, 4));
    if (Get(file, info + 14, 2) != 32 || Get(file, info + 16, 4) != 0) return false;
    // The stored height counts the colour rows and the mask rows together, so a 32 x 32 icon says
    // 64 and an odd value cannot be split.
    if (width <= 0 || width > 256 || height2 <= 0 || height2 % 2 != 0 || height2 > 512)
        return false;
    int height = height2 / 2;

    std::size_t pixelBytes = static_cast<std::size_t>(width) * height * 4;
    std::size_t maskBytes = MaskStride(width) * height;
    if (kInfoSize + pixelBytes + maskBytes > bytes) return false;

    std::size_t pixels = info + kInfoSize;
    std::size_t mask = pixels + pixelBytes;
    // The output is first written here, so a failed decode leaves the caller's image as it was.
    out.width = width;
    out.height = height;
    out.argb.assign(static_cast<std::size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        int y = height - 1 - row;  // stored bottom-up
        for (int x = 0; x < width; ++x) {
            uint32_t v = Get(file, pixels + (static_cast<std::size_t>(row) * width + x) * 4, 4);
            // One pixel with nonzero alpha makes the alpha channel count for the whole image, and
            // the mask is then ignored.
            if (v >> 24) anyAlpha = true;
            out.argb[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    if (!anyAlpha) {
        // Old-style 32-bit icon without alpha: the mask says what is opaque.
        for (int row = 0; row < height; ++row) {
            int y = height - 1 - row;
            for (int x = 0; x < width; ++x) {
                auto byte = static_cast<unsigned char>(
                    file[mask + static_cast<std::size_t>(row) * MaskStride(width) + x / 8]);
                // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of the row's
                // second byte.
                bool transparent = (byte >> (7 - x % 8)) & 1;
                uint32_t& p = out.argb[static_cast<std::size_t>(y) * width + x];
                p = transparent ? 0 : (p | 0xFF000000u);
            }
        }
    }
    return true;
}

// The image's argb must hold width * height pixels; the sizes are not compared here.
Bytes EncodeIcon(const IconImage& image) {
    const int w = image.width;
    const int h = image.height;
    const std::size_t pixelBytes = static_cast<std::size_t>(w) * h * 4;
    const std::size_t maskBytes = MaskStride(w) * h;
    const auto imageBytes = static_cast<uint32_t>(kInfoSize + pixelBytes + maskBytes);

    Bytes b;
    Put(b, 0, 2);  // reserved
    Put(b, 1, 2);  // icon
    Put(b, 1, 2);  // one image
    // One byte cannot hold 256, which the format writes as 0.
    b.push_back(static_cast<char>(w >= 256 ? 0 : w));
    b.push_back(static_cast<char>(h >= 256 ? 0 : h));
    Put(b, 0, 1);   // no palette
    Put(b, 0, 1);   // reserved
    Put(b, 1, 2);   // planes
    Put(b, 32, 2);  // bits per pixel
    Put(b, imageBytes, 4);
    Put(b, static_cast<uint32_t>(kDirSize + kEntrySize), 4);

    Put(b, kInfoSize, 4);
    Put(b, static_cast<uint32_t>(w), 4);
    Put(b, static_cast<uint32_t>(h * 2), 4);  // colour image and mask
    Put(b, 1, 2);
    Put(b, 32, 2);
    Put(b, 0, 4);  // uncompressed
    Put(b, static_cast<uint32_t>(pixelBytes + maskBytes), 4);
    // Four zero fields fill the header up to the 40 bytes it declares.
    for (int i = 0; i < 4; ++i) Put(b, 0, 4);

    for (int row = 0; row < h; ++row) {
        int y = h - 1 - row;
        for (int x = 0; x < w; ++x) Put(b, image.argb[static_cast<std::size_t>(y) * w + x], 4);
    }
    for (int row = 0; row < h; ++row) {
        int y = h - 1 - row;
        Bytes line(MaskStride(w), '\0');
        for (int x = 0; x < w; ++x) {
            // Only fully transparent pixels are masked out. An image of nothing else therefore
            // decodes through the mask branch, with every pixel 0.
            if ((image.argb[static_cast<std::size_t>(y) * w + x] >> 24) == 0)
                line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
        }
        b += line;
    }
    return b;
}

}  // namespace isp
