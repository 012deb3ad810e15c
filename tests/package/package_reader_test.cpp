/*
 * Exercises listing and loading of programs from a package at the end of an executable, and
 * loading from a named resource. The package tests write a file into a temporary folder, let
 * ReadFiles walk the chain or OpenFile load one program through Load, then compare the result and
 * the shared state. The chain runs backwards from the end of the file: program 1 is last, each
 * link holds scrambled data and a four-byte sum with its masked length behind it, and a masked
 * zero ends it. Answers for the operator must be queued before the load that asks.
 */
#include "package/package_reader.h"

#include <limits.h>
#include <stdlib.h>

#include "config/settings.h"
#include "package/factory_marker.h"
#include "package/package_scrambler.h"
#include "package_fixture.h"
#include "platform/resources.h"

namespace isp::test {
namespace {

const Bytes kHeader4 = HeaderType3(4, "1.05 2008-11-20");
// The label is the device name, a line break, then a space, v and the version text; the list shows
// the same text without the break.
const char kLabel4[] = "Orla 20 panel board V1.x, V2.x and V3.x\r\n v1.05 2008-11-20";

TEST_F(PackageTest, EmptyPackageListsNothingAndLoadsNothing) {
    WritePackage({});
    // A listing that finds programs returns NoProgram too, so the result means that nothing was
    // loaded, not that the list is empty.
    EXPECT_EQ(ReadFiles(state, env, op), LoadResult::NoProgram);
    EXPECT_TRUE(state.ProgramList.empty());
    EXPECT_FALSE(state.MultiProgram);
    EXPECT_EQ(state.ProgramIndex, 0);

    state.programLabel = "earlier label";
    state.DeviceCode = 9;
    state.CardAddress = 3;
    // Asking for a program that does not exist is no read error: label and device code survive,
    // but ProgramIndex goes to 0 and CardAddress to 255.
    EXPECT_EQ(Load(1), LoadResult::NoProgram);
    EXPECT_EQ(state.ProgramIndex, 0);
    EXPECT_EQ(state.programLabel, "earlier label");
    EXPECT_EQ(state.DeviceCode, 9);
    EXPECT_EQ(state.CardAddress, 255);
    EXPECT_EQ(op.clears, 0);
}

TEST_F(PackageTest, ThreeLinksAreListedInPackageOrder) {
    WritePackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4),
                  ProgramWithHeader(ImageKind::Kind56K, HeaderType3(2, "2.00 2009-01-01")),
                  ProgramWithHeader(ImageKind::Kind120K, HeaderType3(9, "3.10 2010-02-03"))});
    EXPECT_EQ(ReadFiles(state, env, op), LoadResult::NoProgram);
    const std::vector<std::string> expected = {
        " 1: Orla 20 panel board V1.x, V2.x and V3.x v1.05 2008-11-20",
        " 2: Orla 30 panel v2.00 2009-01-01",
        " 3: Orla 80 LCD keypad v3.10 2010-02-03",
    };
    EXPECT_EQ(state.ProgramList, expected);
    EXPECT_TRUE(state.MultiProgram);
    EXPECT_EQ(state.ProgramIndex, 0);
    EXPECT_TRUE(op.choices.empty());

    EXPECT_EQ(Load(2), LoadResult::Loaded);
    EXPECT_EQ(state.ImageKind, ImageKind::Kind56K);
    EXPECT_EQ(state.DeviceCode, 2);
    EXPECT_EQ(state.programLabel, "Orla 30 panel\r\n v2.00 2009-01-01");
    EXPECT_EQ(state.LoadedPath, platform::FullPath(exe));
}

TEST_F(PackageTest, DamagedSecondLinkEndsTheList) {
    const Bytes p1 = ProgramWithHeader(ImageKind::Kind28K, kHeader4, 1);
    const Bytes p2 = ProgramWithHeader(ImageKind::Kind28K, kHeader4, 2);
    const Bytes p3 = ProgramWithHeader(ImageKind::Kind28K, kHeader4, 3);
    Bytes package = BuildPackage({p1, p2, p3});
    // Link 2 lies just before link 1 and its masked length.
    const std::size_t link2End = package.size() - 4 - (p1.size() + 4) - 4;
    package[link2End - 100] ^= 0x10;
    WriteExecutable(package);

    EXPECT_EQ(ReadFiles(state, env, op), LoadResult::Failed);
    ASSERT_EQ(state.ProgramList.size(), 1u);
    EXPECT_EQ(state.ProgramList[0].substr(0, 4), " 1: ");
    EXPECT_FALSE(state.MultiProgram);
    EXPECT_EQ(state.programLabel, kFileReadError);

    EXPECT_EQ(Load(3), LoadResult::Loaded);  // links behind the damaged one still read
}

TEST_F(PackageTest, ChangedDataOrSumByteFailsTheLoad) {
    const Bytes program = ProgramWithHeader(ImageKind::Kind28K, kHeader4);
    const Bytes good = BuildPackage({program});
    // The last eight bytes are the sum and the masked length, which puts the sum at 28676 here;
    // offset 4 is the first data byte after the terminator. The four positions are thus the first
    // and last byte of data and of sum.
    const std::size_t sumStart = good.size() - 8;
    for (std::size_t at : {std::size_t{4}, sumStart - 1, sumStart, sumStart + 3}) {
        Bytes damaged = good;
        damaged[at] ^= 0x01;
        WriteExecutable(damaged);
        state.programLabel = "before";
        state.DeviceCode = 7;
        EXPECT_EQ(Load(1), LoadResult::Failed) << at;
        EXPECT_EQ(state.ProgramIndex, 0);
        EXPECT_EQ(state.programLabel, kFileReadError);
        EXPECT_EQ(state.DeviceCode, 0);
        // The kind comes from the link's length, so a wrong sum does not clear it.
        EXPECT_EQ(state.ImageKind, ImageKind::Kind28K);
        EXPECT_TRUE(state.LoadedPath.empty());
    }
}

// The walk keeps the programs it descrambled for the loads after it; a file
// changed since then is read again, never mistaken for what was kept: a
// damaged byte fails the load, another program of the same length loads as
// itself, and the kept one loads again once it is back.
TEST_F(PackageTest, AProgramChangedSinceTheWalkIsReadAgain) {
    const Bytes kept = ProgramWithHeader(ImageKind::Kind512K, kHeader4, 1);
    const Bytes other = ProgramWithHeader(ImageKind::Kind512K, kHeader4, 2);
    WritePackage({kept});
    ASSERT_EQ(ReadFiles(state, env, op), LoadResult::NoProgram);
    Bytes damaged = BuildPackage({kept});
    damaged[damaged.size() - 100] ^= 0x01;

    struct Case {
        const char* name;
        Bytes package;
        LoadResult result;
        const Bytes* image;
    } const cases[] = {
        {"damaged", damaged, LoadResult::Failed, nullptr},
        {"another program", BuildPackage({other}), LoadResult::Loaded, &other},
        {"the kept one again", BuildPackage({kept}), LoadResult::Loaded, &kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExecutable(c.package);
        EXPECT_EQ(Load(1), c.result);
        if (c.image != nullptr) {
            EXPECT_EQ(Bytes(state.ProgramImage.begin(), state.ProgramImage.end()), *c.image);
        }
    }
}

TEST_F(PackageTest, EveryKindLoadsByItsLength) {
    const ImageKind kinds[] = {ImageKind::Kind32K,    ImageKind::Kind64K,  ImageKind::Kind28K,
                               ImageKind::Kind56K,    ImageKind::Kind120K, ImageKind::Kind25408,
                               ImageKind::Kind137351, ImageKind::Kind512K};
    for (ImageKind kind : kinds) {
        const Bytes program = ProgramWithHeader(kind, kHeader4, static_cast<uint32_t>(kind));
        WritePackage({program});
        EXPECT_EQ(Load(1), LoadResult::Loaded) << ProgramLength(kind);
        EXPECT_EQ(state.ImageKind, kind);
        // Only the front is compared, because ProgramImage keeps one fixed size whatever the kind.
        EXPECT_EQ(Bytes(state.ProgramImage.begin(), state.ProgramImage.begin() + program.size()),
                  program);
        EXPECT_EQ(state.ProgramImage.size(), kProgramImageSize);
        EXPECT_EQ(state.programLabel, kLabel4) << ProgramLength(kind);
        EXPECT_EQ(state.DeviceCode, 4);
    }
}

TEST_F(PackageTest, ShorterProgramLeavesTheRestOfTheImage) {
    const Bytes big = LegacyProgram(ImageKind::Kind64K, 0, 11);
    const Bytes small = ProgramWithHeader(ImageKind::Kind28K, kHeader4, 12);
    WritePackage({big, small});
    op.choiceAnswers.push_back(ScriptedOperator::Ok(5));
    ASSERT_EQ(Load(1), LoadResult::Loaded);
    ASSERT_EQ(Load(2), LoadResult::Loaded);
    const Bytes image(state.ProgramImage.begin(), state.ProgramImage.begin() + 65536);
    EXPECT_EQ(image.substr(0, 28672), small);
    // The 28K program covers the first 28672 bytes; the other 36864 still hold the 64K one. How
    // much of the image belongs to the loaded program follows from the kind, not from the vector's
    // size.
    EXPECT_EQ(image.substr(28672), big.substr(28672));
}

TEST_F(PackageTest, LinkLengthsOutsideTheEightFail) {
    // Raw links: data of the given length (scrambled sum or not does not
    // matter, it is never reached) and its masked length.
    for (uint32_t length : {32771u, 32773u, 4u, 5u}) {
        WriteExecutable(MaskedLength(0) + Bytes(length, 'x') + MaskedLength(length));
        EXPECT_EQ(Load(1), LoadResult::Failed) << length;
        EXPECT_EQ(state.ImageKind, ImageKind::None);
        EXPECT_EQ(state.programLabel, kFileReadError);
    }
}

// Crafted or damaged files end in "File read error", never in a read outside
// the file or a hang.
TEST_F(PackageTest, CraftedAndTruncatedFilesFailCleanly) {
    const Bytes good = BuildPackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4)});
    // Lengths are stored XORed with this mask. The huge and negative cases apply it to raw values,
    // so that 0xFFFFFFFF and 0x80000000 come out when read: both negative as signed 32-bit
    // numbers.
    const uint32_t mask = config::Settings().lengthMask;
    // A recognised length whose data do not fit still decides the kind of
    // the failed load; a walk that fails before the link leaves none.
    struct Case {
        const char* what;
        Bytes file;
        ImageKind kind;
    };
    // Fewer than four bytes cannot hold a length. 28675 bytes before a length of 28676 is the
    // tightest miss, and cutting 200 bytes from the good file takes the terminator and 196 bytes
    // of the link, leaving 28480 of 28676.
    const Case cases[] = {
        {"empty file", Bytes(), ImageKind::None},
        {"one byte", Bytes(1, 'x'), ImageKind::None},
        {"three bytes", Bytes(3, 'x'), ImageKind::None},
        {"length reaching before the start", Bytes(40, 'x') + MaskedLength(28676),
         ImageKind::Kind28K},
        {"length one byte longer than the file", Bytes(28675, 'x') + MaskedLength(28676),
         ImageKind::Kind28K},
        {"huge length", Bytes(100, 'x') + Le32(0xFFFFFFFFu ^ mask), ImageKind::None},
        {"negative length", Bytes(100, 'x') + Le32(0x80000000u ^ mask), ImageKind::None},
        {"truncated at the front", good.substr(200), ImageKind::Kind28K},
    };
    for (const Case& c : cases) {
        WriteWholeFile(exe, c.file);
        state.programLabel.clear();
        state.ImageKind = ImageKind::Kind64K;
        EXPECT_EQ(Load(1), LoadResult::Failed) << c.what;
        EXPECT_EQ(state.ProgramIndex, 0) << c.what;
        EXPECT_EQ(state.programLabel, kFileReadError) << c.what;
        EXPECT_EQ(state.ImageKind, c.kind) << c.what;
    }
    // A good program 1 whose chain then points before the start of the file:
    // link 2's own length is read, the walk to link 3 fails before it.
    WriteWholeFile(exe, MaskedLength(28676) + good.substr(4));
    EXPECT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(Load(2), LoadResult::Failed);
    EXPECT_EQ(state.ImageKind, ImageKind::Kind28K);
    EXPECT_EQ(Load(3), LoadResult::Failed);
    EXPECT_EQ(state.ImageKind, ImageKind::None);
}

TEST_F(PackageTest, MissingOrUnreadableExecutableFails) {
    for (const std::string& path : {dir + "/missing", dir, std::string("/dev/null")}) {
        env.executablePath = path;
        EXPECT_EQ(Load(1), LoadResult::Failed) << path;
        EXPECT_EQ(state.programLabel, kFileReadError);
        // A failed load from the package clears the operator's log once; the counter is reset
        // below so that each path is counted alone.
        EXPECT_EQ(op.clears, 1);
        op.clears = 0;
    }
}

TEST_F(PackageTest, NoProgramBehindTheTerminator) {
    WritePackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4)});
    // Program 3 would lie in the executable before the package.
    EXPECT_EQ(Load(3), LoadResult::NoProgram);
    EXPECT_EQ(state.ProgramIndex, 0);
    EXPECT_EQ(Load(0), LoadResult::NoProgram);
}

// A failed load replaces the label but leaves ProgramVersion and File24MHz from the last good one,
// so these two may describe an earlier program than the state's other fields.
TEST_F(PackageTest, FailedLoadKeepsTheEarlierIdentity) {
    Bytes package = BuildPackage({ProgramWithHeader(ImageKind::Kind28K, kHeader4),
                                  LegacyProgram(ImageKind::Kind32K, 36640)});
    WriteExecutable(package);
    op.choiceAnswers.push_back(ScriptedOperator::Ok(1));
    ASSERT_EQ(Load(2), LoadResult::Loaded);
    EXPECT_EQ(state.ProgramVersion.text, "1.00 12MHz");
    EXPECT_EQ(state.File24MHz, 0);

    package[package.size() - 10] ^= 1;  // sum of program 1
    WriteExecutable(package);
    EXPECT_EQ(Load(1), LoadResult::Failed);
    EXPECT_EQ(state.ProgramVersion.text, "1.00 12MHz");
    EXPECT_EQ(state.File24MHz, 0);
}

TEST_F(PackageTest, LegacyIdentificationOfLoadedPrograms) {
    Bytes legacy64 = LegacyProgram(ImageKind::Kind64K, 36640);
    PlaceHeader(legacy64, ImageKind::Kind64K, HeaderType3(44, "4.10 2011-01-02"));
    // The checksum is forced again after the header is placed, so the program carries both a
    // header and a legacy checksum, and the load has to choose between them.
    ForceLegacyChecksum(legacy64, 36640);
    WritePackage(
        {LegacyProgram(ImageKind::Kind32K, 0), legacy64, LegacyProgram(ImageKind::Kind32K, 39870)});
    // Two answers serve three loads: programs 1 and 3 ask, program 2 does not, which the count of
    // choices at the end confirms.
    op.choiceAnswers = {ScriptedOperator::Ok(2), ScriptedOperator::Ok(2)};

    ASSERT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(state.programLabel, "Orla 30 panel\r\n v2.01");
    EXPECT_EQ(state.ProgramVersion.text, "2.01 24MHz");
    EXPECT_EQ(state.File24MHz, 1);

    state.File24MHz = 0;
    ASSERT_EQ(Load(2), LoadResult::Loaded);  // the header wins, no dialog
    EXPECT_EQ(state.DeviceCode, 44);
    EXPECT_EQ(state.File24MHz, 1);
    EXPECT_EQ(state.ProgramVersion.kind, VersionRecord::kHeader);

    ASSERT_EQ(Load(3), LoadResult::Loaded);
    EXPECT_EQ(state.programLabel, "Orla 30 panel\r\n???");
    EXPECT_EQ(state.ProgramVersion.text, "prototype");
    EXPECT_EQ(op.choices.size(), 2u);
}

TEST_F(PackageTest, HeaderKindsLeaveTheClockFlagAlone) {
    WritePackage({ProgramWithHeader(ImageKind::Kind512K, kHeader4)});
    // Set by hand, so the 0 afterwards shows that loading a 512K program leaves the flag as it
    // was; the 64K program with a header in the test above set it to 1.
    state.File24MHz = 0;
    ASSERT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(state.File24MHz, 0);
}

class ResourceLoadTest : public PackageTest {
  protected:
    void TearDown() override {
        UnregisterResource("CELLIOS");
        PackageTest::TearDown();
    }
};

TEST_F(ResourceLoadTest, LoadsTheResourceFormByName) {
    const Bytes payload = ProgramWithHeader(ImageKind::Kind32K, HeaderType3(40, "1.09 2012-05-06"));
    RegisterResource("CELLIOS", ResourceForm(payload));
    state.LoadedPath = "/somewhere/isp";
    state.ProgramIndex = 2;
    state.ImageDeviceCode = 57;
    // The name is matched without regard to case, and 32772 is the stored length: 32768 of program
    // plus 4 of sum. The length picks the kind, as for a link.
    EXPECT_EQ(OpenFile(state, env, op, "Cellios", 32772), LoadResult::Loaded);
    EXPECT_EQ(state.ImageKind, ImageKind::Kind32K);
    EXPECT_EQ(Bytes(state.ProgramImage.begin(), state.ProgramImage.begin() + 32768), payload);
    EXPECT_EQ(state.DeviceCode, 40);
    EXPECT_EQ(state.programLabel, "Cellio S SIM300 module\r\n v1.09 2012-05-06");
    // A resource has no file path, so the one from before is emptied, while ProgramIndex keeps its
    // 2: this load does not touch the package selection.
    EXPECT_TRUE(state.LoadedPath.empty());
    EXPECT_EQ(state.ProgramIndex, 2);
    EXPECT_EQ(op.clears, 0);  // the log of a running run stays
}

TEST_F(ResourceLoadTest, MissingShortOrMisnamedLengthFails) {
    const Bytes stored = ResourceForm(LegacyProgram(ImageKind::Kind32K, 0));
    struct Case {
        const char* what;
        Bytes resource;  // empty: not registered
        int32_t length;
        ImageKind kind;
    };
    // The 32772 asked for decides the kind even when the resource is absent, short or has a wrong
    // sum; 32771 would leave 32767 bytes of program, which is no kind.
    const Case cases[] = {
        {"missing", Bytes(), 32772, ImageKind::Kind32K},
        {"shorter than L", stored.substr(0, 32771), 32772, ImageKind::Kind32K},
        {"length not a kind", stored, 32771, ImageKind::None},
        {"negative length", stored, -32772, ImageKind::None},
        {"sum does not match", stored.substr(0, 32768) + "abcd", 32772, ImageKind::Kind32K},
    };
    for (const Case& c : cases) {
        UnregisterResource("CELLIOS");
        if (!c.resource.empty()) RegisterResource("CELLIOS", c.resource);
        state.ProgramIndex = 1;
        state.LoadedPath = "/somewhere/isp";
        EXPECT_EQ(OpenFile(state, env, op, "CELLIOS", c.length), LoadResult::Failed) << c.what;
        // Unlike a successful resource load, a failed one resets the selection to 0.
        EXPECT_EQ(state.ProgramIndex, 0) << c.what;
        EXPECT_EQ(state.programLabel, kFileReadError) << c.what;
        EXPECT_TRUE(state.LoadedPath.empty()) << c.what;
        EXPECT_EQ(state.ImageKind, c.kind) << c.what;
    }
}

TEST(PackageEnvironment, ForProcessTakesArgumentsAndMarkerVariable) {
    const char* argv[] = {"/usr/bin/isp", "rst"};
    SetEnv("ISP_MARKER_FILE", "/tmp/marker.cfg");
    const PackageEnvironment env = PackageEnvironment::ForProcess(2, argv);
    // The result keeps its own values, so the variable can go at once; it must be gone before the
    // next call, which checks the default.
    UnsetEnv("ISP_MARKER_FILE");
    EXPECT_EQ(env.executablePath, platform::OwnExecutablePath());
    EXPECT_EQ(env.arguments, std::vector<std::string>{"rst"});
    EXPECT_EQ(env.markerFilePath, "/tmp/marker.cfg");
    EXPECT_EQ(PackageEnvironment::ForProcess(1, argv).markerFilePath, kSystemMarkerFile);
    SetEnv("ISP_MARKER_FILE", "");
    // An empty variable counts as not set.
    EXPECT_EQ(PackageEnvironment::ForProcess(1, argv).markerFilePath, kSystemMarkerFile);
    UnsetEnv("ISP_MARKER_FILE");
}

}  // namespace
}  // namespace isp::test
