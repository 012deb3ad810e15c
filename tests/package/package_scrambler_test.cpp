#include "package/package_scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/settings.h"
#include "package/descramble_cache.h"
#include "package/image_kind.h"
#include "package/sample_image.h"

namespace isp {
namespace {

const ImageKind kAllKinds[] = {ImageKind::Kind32K,    ImageKind::Kind64K,  ImageKind::Kind28K,
                               ImageKind::Kind56K,    ImageKind::Kind120K, ImageKind::Kind25408,
                               ImageKind::Kind137351, ImageKind::Kind512K};

TEST(PackageScrambler, RoundTripsEveryKind) {
    for (ImageKind kind : kAllKinds) {
        const Bytes plain = FillerImage(kind, static_cast<uint32_t>(kind));
        const Bytes stored = ScrambleProgram(plain);
        ASSERT_EQ(stored.size(), plain.size() + 4);
        EXPECT_NE(stored.substr(0, plain.size()), plain);
        std::vector<uint8_t> image(plain.size());
        EXPECT_TRUE(DescrambleProgram(reinterpret_cast<const uint8_t*>(stored.data()),
                                      stored.size(), image.data()));
        EXPECT_EQ(Bytes(image.begin(), image.end()), plain) << ProgramLength(kind);
    }
}

TEST(PackageScrambler, AnyChangedStoredByteOrSumByteFailsTheSum) {
    const Bytes plain = FillerImage(ImageKind::Kind28K, 7);
    const Bytes stored = ScrambleProgram(plain);
    const std::size_t n = plain.size();
    for (std::size_t at : {std::size_t{0}, n / 2, n - 1, n, n + 3}) {
        for (uint8_t flip : {0x01, 0x80}) {
            Bytes damaged = stored;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            std::vector<uint8_t> image(n);
            EXPECT_FALSE(DescrambleProgram(reinterpret_cast<const uint8_t*>(damaged.data()),
                                           damaged.size(), image.data()))
                << "byte " << at << " flip " << int(flip);
        }
    }
}

// The start values and the order of the register steps are the stored
// format: the first stored byte uses the key's start value, and the sum of a
// one-byte program is rotate-left-1(start + p).
TEST(PackageScrambler, FollowsTheStoredFormat) {
    const auto& s = config::Settings();
    const Bytes empty = ScrambleProgram(Bytes());
    EXPECT_EQ(ReadLe32(reinterpret_cast<const uint8_t*>(empty.data())), s.sumRegisterStart);

    const uint8_t p = 0x5A;
    const Bytes one = ScrambleProgram(Bytes(1, static_cast<char>(p)));
    EXPECT_EQ(ByteAt(one, 0), static_cast<uint8_t>(p ^ (s.keyRegisterStart & 0xFF)));
    const uint32_t sum = s.sumRegisterStart + p;
    EXPECT_EQ(ReadLe32(reinterpret_cast<const uint8_t*>(one.data()) + 1), (sum << 1) | (sum >> 31));

    // The second byte depends on the key after the four steps of byte 0.
    auto rotl = [](uint32_t v) { return (v << 1) | (v >> 31); };
    uint32_t key = rotl(s.keyRegisterStart + rotl(sum));
    key = rotl(key + 0);
    key = rotl(key + ByteAt(one, 0));
    const Bytes two = ScrambleProgram(Bytes{char(p), 0});
    EXPECT_EQ(ByteAt(two, 1), static_cast<uint8_t>(key & 0xFF));
}

TEST(PackageScrambler, ReadsAndWritesLittleEndian) {
    EXPECT_EQ(Le32(0x04030201), Bytes("\x01\x02\x03\x04", 4));
    const uint8_t bytes[] = {0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(ReadLe32(bytes), 0xDEADBEEFu);
}

// Programs prepared together (on threads: more than a megabyte in all) give
// what a plain descramble gives, damaged ones included, and bytes that were
// not prepared are still descrambled.
TEST(DescrambleCache, GivesWhatAPlainDescrambleGives) {
    std::vector<Bytes> stored;
    for (ImageKind kind : kAllKinds)
        stored.push_back(ScrambleProgram(FillerImage(kind, static_cast<uint32_t>(kind))));
    stored.push_back(stored.back());
    stored.back()[100] ^= 1;  // a damaged 512K program
    DescrambleCache cache;
    cache.Prepare(stored);
    Bytes notPrepared = ScrambleProgram(FillerImage(ImageKind::Kind28K, 99));
    stored.push_back(notPrepared);
    for (const Bytes& s : stored) {
        std::vector<uint8_t> expected(s.size() - 4), got(s.size() - 4, 0xEE);
        const bool ok = DescrambleProgram(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                          expected.data());
        EXPECT_EQ(cache.Descramble(s, got.data()), ok) << s.size();
        EXPECT_EQ(got, expected) << s.size();
    }
}

// Descrambling in pieces gives what one pass gives; work called off before
// it starts keeps nothing, and finished work what a plain descramble gives.
TEST(DescrambleCache, PiecesAndCalledOffWork) {
    const Bytes stored = ScrambleProgram(FillerImage(ImageKind::Kind120K, 7));
    const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    const std::size_t n = stored.size() - 4;
    std::vector<uint8_t> whole(n), pieces(n);
    ASSERT_TRUE(DescrambleProgram(bytes, stored.size(), whole.data()));
    DescrambleRegisters registers;
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{5000}})
        DescrambleRange(registers, bytes, from,
                        from == 0   ? 1
                        : from == 1 ? 5000
                                    : n,
                        pieces.data());
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(registers.sum, ReadLe32(bytes + n));

    std::atomic<bool> stop{true};
    DescrambleCache cache;
    cache.PrepareUnlessStopped({stored}, stop);
    EXPECT_TRUE(cache.Empty());
    stop = false;
    cache.PrepareUnlessStopped({stored}, stop);
    EXPECT_FALSE(cache.Empty());
    std::vector<uint8_t> got(n);
    EXPECT_TRUE(cache.Descramble(stored, got.data()));
    EXPECT_EQ(got, whole);
}

// A kept program is found from bytes read a piece at a time: among kept
// programs of the same length that differ only in their last piece the
// right one is taken, a damaged one still reports its sum, and bytes that
// were not kept, or a read that fails, leave the image alone.
TEST(DescrambleCache, CopiesAKeptProgramFromBytesReadInPieces) {
    const Bytes a = ScrambleProgram(FillerImage(ImageKind::Kind512K, 1));
    Bytes b = a;
    b[b.size() - 10] ^= 1;  // same length, differs in its last piece (and its sum)
    const Bytes c = ScrambleProgram(FillerImage(ImageKind::Kind512K, 3));
    Bytes lastPieceOfC = c;
    lastPieceOfC[c.size() - 10] ^= 2;
    DescrambleCache cache;
    cache.Prepare({a, b, c});

    struct Case {
        const char* name;
        const Bytes& file;
        bool failAtEnd;  // the read of the last piece fails
        bool found, sum;
    } const cases[] = {
        {"first of two alike", a, false, true, true},
        {"second of two alike, damaged", b, false, true, false},
        {"another program", c, false, true, true},
        {"not kept: differs only at the end", lastPieceOfC, false, false, false},
        {"read error", a, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t n = k.file.size() - 4;
        std::vector<uint8_t> expected(n), got(n, 0xEE);
        DescrambleProgram(reinterpret_cast<const uint8_t*>(k.file.data()), k.file.size(),
                          expected.data());
        bool sum = !k.sum;
        const bool found = cache.CopyKept(
            k.file.size(),
            [&](std::size_t at, uint8_t* buffer, std::size_t count) {
                if (k.failAtEnd && at + count == k.file.size()) return false;
                std::memcpy(buffer, k.file.data() + at, count);
                return true;
            },
            got.data(), sum);
        EXPECT_EQ(found, k.found);
        if (k.found) {
            EXPECT_EQ(sum, k.sum);
            EXPECT_EQ(got, expected);
        } else {
            EXPECT_EQ(got, std::vector<uint8_t>(n, 0xEE));
        }
    }
}

}  // namespace
}  // namespace isp
