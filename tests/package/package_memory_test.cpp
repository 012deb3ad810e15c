// A package read from bytes in memory must give exactly what the same bytes
// give as a file on disk: the same links, list, loads and failures.
#include <memory>

#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package_fixture.h"

namespace isp::test {
namespace {

const Bytes kHeader4 = HeaderType3(4, "1.05 2008-11-20");

class PackageMemoryTest : public PackageTest {
  protected:
    // The memory side: its own state and operator, the carrier as bytes.
    PackageEnvironment MemoryEnv(const Bytes& carrier) const {
        PackageEnvironment m = env;
        // The environment shares ownership of its own copy of the carrier, so it stays valid after
        // the argument is gone; everything else, executablePath included, equals the file side.
        m.packageBytes = std::make_shared<const Bytes>(carrier);
        return m;
    }
};

struct CarrierCase {
    const char* name;
    Bytes (*build)(const Bytes& base);
};

Bytes TwoPrograms(const Bytes& base) {
    return base + BuildPackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4, 1),
                                ProgramWithHeader(ImageKind::Kind56K, kHeader4, 2)});
}

const CarrierCase kCarriers[] = {
    {"empty file", [](const Bytes&) { return Bytes(); }},
    {"shorter than a length", [](const Bytes&) { return Bytes("ab"); }},
    {"no programs", [](const Bytes& base) { return base + BuildPackage({}); }},
    {"two programs", TwoPrograms},
    {"damaged second link",
     [](const Bytes& base) {
         Bytes c = TwoPrograms(base);
         // Four bytes of terminator open the package and the last program comes first, so this
         // offset hits byte 96 of program 2's stored data; the lengths stay intact and only its
         // sum breaks.
         c[base.size() + 100] ^= 0x10;
         return c;
     }},
    {"length reaching before the start",
     [](const Bytes& base) { return base + MaskedLength(0x7FFFFFFF); }},
    {"length of no kind",
     [](const Bytes& base) { return base + Bytes(60, 'x') + MaskedLength(60); }},
    {"link cut at its start",
     [](const Bytes& base) {
         // Ten bytes go: the terminator and the first six of the stored program. The length still
         // claims 28676 bytes, so the last six bytes of base take their place, and the link is
         // read in full from inside the carrier with the wrong start.
         const Bytes package = BuildPackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4)});
         return base + package.substr(10);
     }},
};

TEST_F(PackageMemoryTest, MemoryGivesWhatTheFileGives) {
    for (const CarrierCase& c : kCarriers) {
        SCOPED_TRACE(c.name);
        const Bytes carrier = c.build(kBase);
        WriteWholeFile(exe, carrier);
        const PackageEnvironment memEnv = MemoryEnv(carrier);

        // The walk, link by link, one past the end of the chain.
        for (uint16_t k = 0; k <= 4; ++k) {
            const LinkLocation a = FindLinkInFile(exe, k), b = FindLink(carrier, k);
            EXPECT_EQ(a.status, b.status) << k;
            EXPECT_EQ(a.offset, b.offset) << k;
            EXPECT_EQ(a.length, b.length) << k;
        }

        // Both sides start from a fresh state for each carrier, so nothing left by the previous
        // one can hide a difference.
        state = PackageState();
        PackageState memState;
        ScriptedOperator memOp;
        EXPECT_EQ(ReadFiles(state, env, op), ReadFiles(memState, memEnv, memOp));
        EXPECT_EQ(state.ProgramList, memState.ProgramList);
        EXPECT_EQ(state.MultiProgram, memState.MultiProgram);
        EXPECT_EQ(state.programLabel, memState.programLabel);

        for (uint16_t k = 1; k <= 3; ++k) {
            // Set again before each load because one that loads nothing leaves ProgramIndex at 0.
            state.ProgramIndex = memState.ProgramIndex = k;
            EXPECT_EQ(OpenFile(state, env, op, "", 0), OpenFile(memState, memEnv, memOp, "", 0))
                << k;
            EXPECT_EQ(state.ProgramIndex, memState.ProgramIndex) << k;
            EXPECT_EQ(state.ImageKind, memState.ImageKind) << k;
            EXPECT_EQ(state.DeviceCode, memState.DeviceCode) << k;
            EXPECT_EQ(state.programLabel, memState.programLabel) << k;
            EXPECT_EQ(state.ProgramImage, memState.ProgramImage) << k;
            // Only emptiness is compared: a file load records the full path, a memory load the
            // path as given, and the two may differ in spelling.
            EXPECT_EQ(state.LoadedPath.empty(), memState.LoadedPath.empty()) << k;
        }
    }
}

TEST_F(PackageMemoryTest, BytesInMemoryWinOverTheFileAndNameTheLoad) {
    // The file at executablePath holds nothing usable; the bytes hold a program.
    WriteWholeFile(exe, Bytes("not a package"));
    // No file has this name, so a list or load that succeeds can only have come from the bytes.
    env.executablePath = dir + "/absent";
    const PackageEnvironment memEnv =
        MemoryEnv(kBase + BuildPackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4)}));

    // Listing loads nothing, hence NoProgram even though one program is found.
    EXPECT_EQ(ReadFiles(state, memEnv, op), LoadResult::NoProgram);
    EXPECT_EQ(state.ProgramList.size(), 1u);
    state.ProgramIndex = 1;
    ASSERT_EQ(OpenFile(state, memEnv, op, "", 0), LoadResult::Loaded);
    EXPECT_EQ(state.DeviceCode, 4);
    EXPECT_EQ(state.LoadedPath, dir + "/absent");  // as given: nothing on disk was read
}

}  // namespace
}  // namespace isp::test
