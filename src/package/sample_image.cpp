/*
 * Builds repeatable program images and the version headers and checksum that go into them. A
 * caller fills an image, builds a 64-byte header in one of three layouts and writes it over the
 * filler. For a legacy image the last three bytes can then be solved so that the check gives a
 * chosen value.
 */
#include "package/sample_image.h"

#include "package/checksum16.h"
#include "package/program_identity.h"

namespace isp {
namespace {

uint8_t SumOf(const Bytes& h, std::size_t first, std::size_t last) {
    uint8_t sum = 0;
    for (std::size_t i = first; i <= last; ++i) sum = static_cast<uint8_t>(sum + ByteAt(h, i));
    return sum;
}

uint8_t RotateRight1(uint8_t v) {
    return static_cast<uint8_t>((v >> 1) | (v << 7));
}

// A header of type 1 or 2: the type, n text bytes, then their check byte.
Bytes PlainHeader(uint8_t type, const std::string& text, std::size_t n) {
    Bytes h(kHeaderSize, '\0');
    h[0] = static_cast<char>(type);
    h.replace(1, n, text.substr(0, n));
    // For "1.02" the bytes 49, 46, 48 and 50 add up to 193, stored in h[5]. The text needs at
    // least n bytes, since a shorter one would shrink h and shift its tail.
    h[n + 1] = static_cast<char>(SumOf(h, 1, n));
    return h;
}

}  // namespace

Bytes FillerImage(ImageKind kind, uint32_t seed) {
    Bytes image(ProgramLength(kind), '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (char& c : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return image;
}

Bytes HeaderType1(const std::string& version) {
    return PlainHeader(1, version, 4);
}

Bytes HeaderType2(const std::string& versionDate) {
    return PlainHeader(2, versionDate, 15);
}

Bytes HeaderType3(uint8_t device, const std::string& versionDate, const std::string& freeText) {
    Bytes h(kHeaderSize, '\0');
    h[0] = 3;
    h[1] = static_cast<char>(device);
    h.replace(2, 15, versionDate.substr(0, 15));
    h[17] = ' ';
    Bytes free = freeText.substr(0, 32);
    free.resize(32, ' ');
    h.replace(18, 32, free);
    // The sum covers device, date and blank, but not the free text.
    h[50] = static_cast<char>(SumOf(h, 1, 17));
    return h;
}

void PlaceHeader(Bytes& image, ImageKind kind, const Bytes& header) {
    std::size_t offset = 0;
    // 192 is the 64-byte header plus the 128 bytes ForceLegacyChecksum works on, so neither call
    // disturbs the other's bytes.
    if (!HeaderOffset(kind, offset)) offset = ProgramLength(kind) - 192;
    image.replace(offset, kHeaderSize, header.substr(0, kHeaderSize));
}

void ForceLegacyChecksum(Bytes& image, uint16_t checksum) {
    const std::size_t n = image.size();
    const uint8_t targetA = static_cast<uint8_t>(checksum >> 8);
    const uint8_t targetB = static_cast<uint8_t>(checksum);
    Checksum16 head(Checksum16::kVersionA, Checksum16::kVersionB);
    // The image must hold at least 128 bytes, or n - 128 wraps around.
    for (std::size_t i = n - 128; i < n - 3; ++i) head.Step(ByteAt(image, i));
    // The last byte is fixed by the wanted A; search the two before it until
    // that byte also gives the wanted B (about one pair in 256 does).
    for (int x0 = 0; x0 < 256; ++x0)
        for (int x1 = 0; x1 < 256; ++x1) {
            Checksum16 c = head;
            c.Step(static_cast<uint8_t>(x0));
            c.Step(static_cast<uint8_t>(x1));
            const uint8_t rotatedA = static_cast<uint8_t>((c.a << 1) | (c.a >> 7));
            // Solves rotatedA + 9 + x2 = targetA modulo 256: with rotatedA 0x10 and targetA 0x20,
            // x2 is 0x07.
            const uint8_t x2 = static_cast<uint8_t>(targetA - rotatedA - 9);
            if (static_cast<uint8_t>((c.b + 91) ^ x2) != RotateRight1(targetB)) continue;
            image[n - 3] = static_cast<char>(x0);
            image[n - 2] = static_cast<char>(x1);
            image[n - 1] = static_cast<char>(x2);
            return;
        }
}

}  // namespace isp
