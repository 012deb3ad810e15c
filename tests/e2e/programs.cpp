/*
 * Builds filler images for the end-to-end tests and judges a memory dump against them. WrittenPart
 * gives the half-open byte range that OlderProgram replaces, WrittenBlocks counts and HoldsProgram
 * compares, so a change there shifts all three together.
 */
#include "programs.h"

#include "package/block_signature.h"
#include "package/sample_image.h"

namespace isp::e2e {

namespace {

constexpr std::size_t kOptionBytes = 137344;

}  // namespace

Bytes HeaderProgram(ImageKind kind, uint8_t device, const std::string& versionDate, uint32_t seed,
                    const std::string& freeText) {
    Bytes image = FillerImage(kind, seed);
    PlaceHeader(image, kind, HeaderType3(device, versionDate, freeText));
    if (kind == ImageKind::Kind137351)
        for (std::size_t k = 0; k < 7; ++k) image[kOptionBytes + k] = static_cast<char>(k);
    // Stays last, so that the header and the option bytes are already in the image it is given.
    FillSignatureTable(kind, reinterpret_cast<uint8_t*>(&image[0]), image.size());
    return image;
}

WrittenRange WrittenPart(ImageKind kind) {
    switch (kind) {
        case ImageKind::Kind25408:
            return {0, 24576};
        case ImageKind::Kind137351:
            // Bytes 2560 to 133119; the option bytes at 137344 lie outside, so a caller must
            // compare them itself.
            return {20 * 128, 1040 * 128};
        default:
            return {0, ProgramLength(kind)};
    }
}

// Kind512K keeps its first 8192 bytes and is blank after them, so WrittenBlocks counts at most 64
// blocks; other kinds come back whole.
Bytes ShortProgram(ImageKind kind, uint8_t device, const std::string& versionDate, uint32_t seed) {
    Bytes image = HeaderProgram(kind, device, versionDate, seed);
    if (kind == ImageKind::Kind512K)
        image.replace(64 * 128, image.size() - 64 * 128, image.size() - 64 * 128, '\xFF');
    return image;
}

// Outside the written range the result equals program, option bytes included; a test that needs
// those to differ must change them afterwards.
Bytes OlderProgram(ImageKind kind, uint8_t device, const Bytes& program, uint32_t seed) {
    Bytes older = program;
    const WrittenRange range = WrittenPart(kind);
    const Bytes other = HeaderProgram(kind, device, "1.04 2009-01-01", seed);
    older.replace(range.first, range.end - range.first,
                  other.substr(range.first, range.end - range.first));
    return older;
}

uint32_t WrittenBlocks(ImageKind kind, const Bytes& program) {
    const WrittenRange range = WrittenPart(kind);
    uint32_t count = 0;
    // Blank blocks are skipped except for Kind137351, which always gives 1040 - 20 = 1020.
    for (std::size_t at = range.first; at < range.end; at += 128)
        if (kind == ImageKind::Kind137351 ||
            program.substr(at, 128).find_first_not_of('\xFF') != std::string::npos)
            ++count;
    return count;
}

// Sets why only on failure. Only the length of memory is checked: program must reach the end of
// the range too.
bool HoldsProgram(const Bytes& memory, const Bytes& program, ImageKind kind, uint8_t device,
                  std::string& why) {
    const WrittenRange range = WrittenPart(kind);
    if (memory.size() < range.end) {
        why = "memory dump has " + std::to_string(memory.size()) + " bytes";
        return false;
    }
    for (std::size_t i = range.first; i < range.end; ++i) {
        const bool randomPair = (device == 6 || device == 57) && i >= 0x3FFC && i <= 0x3FFF;
        if (!randomPair && memory[i] != program[i]) {
            why = "first difference at image offset " + std::to_string(i);
            return false;
        }
    }
    if (device == 6 || device == 57) {
        // The unsigned cast keeps the complements within 0 to 255: 0x1C (28, the lowest accepted)
        // at 0x3FFD needs 0xE3 at 0x3FFF.
        const auto at = [&](std::size_t i) { return static_cast<uint8_t>(memory[i]); };
        if (at(0x3FFE) != (at(0x3FFC) ^ 0xFF) || at(0x3FFF) != (at(0x3FFD) ^ 0xFF) ||
            at(0x3FFD) < 28) {
            why = "the random pair at 0x3FFC is not two bytes and their complements";
            return false;
        }
    }
    return true;
}

}  // namespace isp::e2e
