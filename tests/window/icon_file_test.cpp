#include "window/icon_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace isp {
namespace {

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The six pictures of the tool bar, as drawn by scripts/make-icons.
TEST(Icons, EveryPictureIsOneThirtyOnePixelSquareImageInFourThousandThirtyBytes) {
    for (const char* name : {"IA_OPEN", "IA_PROG", "IA_STOP", "II_OPEN", "II_PROG", "II_STOP"}) {
        Bytes file = ReadFile(std::string(ISP_ICON_DIR) + "/" + name + ".ico");
        EXPECT_EQ(file.size(), 4030u) << name;
        IconImage image;
        ASSERT_TRUE(DecodeIcon(file, image)) << name;
        EXPECT_EQ(image.width, 31);
        EXPECT_EQ(image.height, 31);
        // Inactive pictures are grey; active ones carry colour.
        bool coloured = false;
        for (uint32_t p : image.argb) {
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if ((p >> 24) != 0 && (r != g || g != b)) coloured = true;
        }
        EXPECT_EQ(coloured, name[1] == 'A') << name;
    }
}

TEST(Icons, EncodeDecodeKeepsPixelsAndMaskOnlyImagesBecomeOpaque) {
    IconImage image{3, 2, {0xFF112233, 0x00000000, 0x80FFFFFF, 0xFF000000, 0xFF010203, 0x7F000001}};
    IconImage back;
    ASSERT_TRUE(DecodeIcon(EncodeIcon(image), back));
    EXPECT_EQ(back.argb, image.argb);

    // Without any alpha the mask decides: set bits are transparent.
    Bytes file = EncodeIcon(IconImage{2, 1, {0xFFABCDEF, 0x00000000}});
    file[22 + 40 + 3] = 0;  // clear the alpha of the first pixel
    ASSERT_TRUE(DecodeIcon(file, back));
    EXPECT_EQ(back.argb[0], 0xFFABCDEFu);
    EXPECT_EQ(back.argb[1], 0u);
}

TEST(Icons, DamagedFilesAreRefused) {
    IconImage image{4, 4, std::vector<uint32_t>(16, 0xFF00FF00)};
    Bytes good = EncodeIcon(image);
    IconImage out;
    EXPECT_FALSE(DecodeIcon(good.substr(0, good.size() - 1), out));  // short
    EXPECT_FALSE(DecodeIcon(Bytes(), out));
    Bytes notIcon = good;
    notIcon[2] = 2;  // a cursor file
    EXPECT_FALSE(DecodeIcon(notIcon, out));
    Bytes farOffset = good;
    farOffset[6 + 12 + 3] = 0x7F;  // image offset beyond the file
    EXPECT_FALSE(DecodeIcon(farOffset, out));
    Bytes eightBit = good;
    eightBit[22 + 14] = 8;  // not a 32-bit image
    EXPECT_FALSE(DecodeIcon(eightBit, out));
}

}  // namespace
}  // namespace isp
