// Runs the built isp-pack on files in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "package/block_signature.h"
#include "package/package_scrambler.h"
#include "package/package_writer.h"
#include "package/sample_image.h"
#include "platform/base_identity.h"

namespace isp {
namespace {

// These tests run the isp-pack executable through the shell and compare its exit code, output
// texts and written files with what they expect. Each test works in a new temporary folder that
// SetUp creates, together with a usable base file, and TearDown deletes. Commands run one after
// another, because Run sends their output to two fixed file names in that folder. Much of the
// expected data comes from the package library called in the test process, so the executable and
// the library are checked against each other. Sample images are made with the executable's own
// sample command.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is closed at the end of the statement, so the data is in the file before a
// following command opens it. An existing file is replaced.
void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), data.size());
}

// A program for device 53 ("Lumo A panel").
Bytes ProgramWithHeaderForTest() {
    Bytes image = FillerImage(ImageKind::Kind25408, 3);
    PlaceHeader(image, ImageKind::Kind25408, HeaderType3(53, "2.00 2010-10-10"));
    return image;
}

// A stand-in for one of the tool's programs: some bytes around its identity
// record.
Bytes BaseProgram(const std::string& kind = "window", const std::string& target = "linux-x86_64") {
    // The zero byte ends the identity record, and a record without it is refused as a base. It is
    // written as Bytes(1, '\0') because appending the literal "\0" would add nothing.
    return "#!base executable\n" + BaseIdentityRecord(kind, target) + Bytes(1, '\0') + "code\n";
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// What one command left behind: its exit code, or -1 when it did not exit normally, and the full
// text of both output streams.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// The test framework builds a new fixture object for each test, so dir and the files in it are not
// shared between tests.
class IspPackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/isp-pack-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        WriteFile(Path("base"), BaseProgram());
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // The program name is quoted but the arguments are not: the shell splits them at spaces, which
    // lets one string carry a whole argument list. A path containing a space would therefore need
    // quotes of its own.
    Outcome Run(const std::string& arguments, const std::string& program = ISP_PACK_PATH) {
        const std::string command = "'" + program + "' " + arguments + " >'" + Path("stdout") +
                                    "' 2>'" + Path("stderr") + "'";
        const int status = std::system(command.c_str());
        // The exit code is valid only when WIFEXITED holds. The -1 keeps an abnormal end apart
        // from the codes 0, 1 and 2 that the tests expect. Both files are read here, before they
        // are removed below.
        Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Path("stdout")),
                  ReadFile(Path("stderr"))};
        std::remove(Path("stdout").c_str());
        std::remove(Path("stderr").c_str());
        return o;
    }

    // Files left in the folder, to see that no temporary file stays behind.
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        const Outcome o = Run("", "ls");
        std::size_t start = 0;
        // Cuts the text at each newline, so "a\nb\n" gives "a" and "b". Text after the last
        // newline would be dropped.
        for (std::size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(o.out.substr(start, end - start));
        return names;
    }

    // The sample images of a delivery: a type 3 header naming device 4 and a
    // legacy 32K image whose check area gives 0.
    void MakeSamples() {
        // This helper returns void because ASSERT_EQ leaves the function with a plain return.
        ASSERT_EQ(Run("sample -o " + Path("panel.bin") +
                      " 28672 --header 3 --device 4 --version 1.05 --date 2008-11-20")
                      .code,
                  0);
        ASSERT_EQ(Run("sample -o " + Path("legacy.bin") + " 32768 --checksum 0 --seed 9").code, 0);
    }

    std::string dir;
};

TEST_F(IspPackTest, CreateListAndExtractRoundTrip) {
    MakeSamples();
    const Outcome created = Run("create -o " + Path("delivery") + " --exe " + Path("base") + " " +
                                Path("panel.bin") + " " + Path("legacy.bin"));
    ASSERT_EQ(created.code, 0) << created.err;
    EXPECT_EQ(created.out, "");
    const Bytes delivery = ReadFile(Path("delivery"));
    // The delivery begins with the base byte for byte. The package comes behind it, so the
    // comparison stops at the length of the base.
    EXPECT_EQ(delivery.substr(0, BaseProgram().size()), ReadFile(Path("base")));

    const Outcome listed = Run("list " + Path("delivery"));
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out,
              "base: window program (isp) for Linux x86-64\n"
              " 1: Orla 20 panel board V1.x, V2.x and V3.x v1.05 2008-11-20\n"
              " 2: ??? v2.01\n");
    EXPECT_EQ(listed.err, "");

    // Extraction has to undo the stored form completely: both images must come back identical to
    // the files that went in.
    for (auto [n, image] : {std::pair{1, "panel.bin"}, std::pair{2, "legacy.bin"}}) {
        const std::string out = Path("extracted" + std::to_string(n));
        ASSERT_EQ(Run("extract " + Path("delivery") + " " + std::to_string(n) + " -o " + out).code,
                  0);
        EXPECT_EQ(ReadFile(out), ReadFile(Path(image))) << n;
    }
}

TEST_F(IspPackTest, ImageOfAnotherLengthIsRefusedWithoutOutput) {
    MakeSamples();
    // Three bytes more than the accepted 32768, so a length that is merely close must be refused
    // too.
    WriteFile(Path("odd.bin"), Bytes(32771, 'x'));
    // The output name is already taken, which shows that a refused create leaves the earlier file
    // as it was. The valid panel.bin comes first on the command line, so the second image must be
    // refused before the output is replaced.
    WriteFile(Path("delivery"), "earlier delivery");
    const std::vector<std::string> before = Listing();
    const Outcome o = Run("create -o " + Path("delivery") + " --exe " + Path("base") + " " +
                          Path("panel.bin") + " " + Path("odd.bin"));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "isp-pack: " + Path("odd.bin") +
                         ": 32771 bytes is not a program length (accepted: 25408, 28672, 32768, "
                         "57344, 65536, 122880, 137351, 524288)\n");
    EXPECT_EQ(ReadFile(Path("delivery")), "earlier delivery");
    EXPECT_EQ(Listing(), before);
}

TEST_F(IspPackTest, MissingFilesAreNamed) {
    MakeSamples();
    const std::string missing = Path("missing.bin");
    // The missing file takes a different role in each case: image, base, listed file, extracted
    // file and resource input. One message form is expected for all of them, naming the missing
    // path and not the output.
    const std::string cases[] = {
        "create -o " + Path("out") + " --exe " + Path("base") + " " + missing,
        "create -o " + Path("out") + " --exe " + missing + " " + Path("panel.bin"),
        "list " + missing,
        "extract " + missing + " 1 -o " + Path("out"),
        "resource -o " + Path("out") + " " + missing,
    };
    for (const std::string& args : cases) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.code, 1) << args;
        EXPECT_EQ(o.err, "isp-pack: " + missing + ": cannot read: No such file or directory\n")
            << args;
        EXPECT_EQ(o.out, "") << args;
        EXPECT_FALSE(Exists(Path("out"))) << args;
    }
}

TEST_F(IspPackTest, DamagedLinkIsNamedAfterTheGoodOnes) {
    const Bytes p = ProgramWithHeaderForTest();
    // The byte changed below is counted from the end of the package. With 25408-byte programs that
    // is 4, then 25412 for link 3, then 4, then 50 more: 25470 bytes before the end. The XOR flips
    // one bit, so the byte is certain to change whatever it held.
    Bytes package = BuildPackage({p, p, p});
    package[package.size() - 4 - (p.size() + 4) - 4 - 50] ^= 0x40;  // inside link 2
    WriteFile(Path("damaged"), "base" + package);
    const Outcome o = Run("list " + Path("damaged"));
    // Listing stops at the damage: program 1 is still shown on standard output, program 2 is named
    // in the error, and the intact program 3 does not appear.
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "base: not one of the isp programs\n 1: Lumo A panel v2.00 2010-10-10\n");
    EXPECT_EQ(o.err, "isp-pack: " + Path("damaged") + ": program 2 is damaged (File read error)\n");

    const Outcome e = Run("extract " + Path("damaged") + " 2 -o " + Path("out"));
    EXPECT_EQ(e.code, 1);
    EXPECT_FALSE(Exists(Path("out")));
}

TEST_F(IspPackTest, ListOfAPlainFileOrEmptyPackage) {
    // A package with no programs is valid, so list succeeds and prints just the base line. Asking
    // for program 1 is still an error.
    WriteFile(Path("empty"), "base" + BuildPackage({}));
    const Outcome empty = Run("list " + Path("empty"));
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, "base: not one of the isp programs\n");
    const Outcome none = Run("extract " + Path("empty") + " 1 -o " + Path("out"));
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "isp-pack: " + Path("empty") + ": has no program 1\n");

    // The base made by SetUp has no package behind it. Here list fails and reports program 1 as
    // damaged, but only after it has printed the base line.
    const Outcome plain = Run("list " + Path("base"));
    EXPECT_EQ(plain.code, 1);
    EXPECT_EQ(plain.out, "base: window program (isp) for Linux x86-64\n");
    EXPECT_EQ(plain.err,
              "isp-pack: " + Path("base") + ": program 1 is damaged (File read error)\n");
}

TEST_F(IspPackTest, ResourceFormDecodesToTheImage) {
    MakeSamples();
    ASSERT_EQ(Run("resource -o " + Path("cellios") + " " + Path("legacy.bin")).code, 0);
    const Bytes stored = ReadFile(Path("cellios"));
    // The stored form is 4 bytes longer than the image: 32768 + 4 = 32772. DescrambleProgram gets
    // the stored length, while the output buffer has the image length.
    ASSERT_EQ(stored.size(), 32772u);
    std::vector<uint8_t> image(32768);
    EXPECT_TRUE(DescrambleProgram(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                                  image.data()));
    EXPECT_EQ(Bytes(image.begin(), image.end()), ReadFile(Path("legacy.bin")));
}

TEST_F(IspPackTest, SignFillsTheSignatureTableOfSignedKindsOnly) {
    for (auto kind : {ImageKind::Kind25408, ImageKind::Kind137351}) {
        const Bytes image = FillerImage(kind, 5);
        WriteFile(Path("plain.bin"), image);
        ASSERT_EQ(Run("sign -o " + Path("signed.bin") + " " + Path("plain.bin")).code, 0);
        const Bytes signedImage = ReadFile(Path("signed.bin"));
        ASSERT_EQ(signedImage.size(), image.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(signedImage.data());
        // The end block is exclusive. The range comes from the library for each kind, so both
        // kinds go through the same loop.
        for (uint32_t block = SignatureFirstBlock(kind); block < SignatureBlockEnd(kind); ++block) {
            const uint32_t at = SignatureTableOffset(kind, block);
            // Signatures are stored with the lowest byte first: 78 56 34 12 reads as 0x12345678.
            // The top byte is cast before the shift because a value of 0x80 or more would not fit
            // a signed int after moving up 24 bits.
            const uint32_t stored = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<uint32_t>(bytes[at + 3]) << 24;
            // The signature is computed again from the signed image, with each block starting at
            // block * 128, so block 3 starts at byte 384. Using the signed bytes also shows up a
            // table entry that had overwritten part of a signed block.
            ASSERT_EQ(stored,
                      BlockSignature(SignatureBlockAddress(kind, block), bytes + block * 128))
                << block;
        }
    }
    // This kind has no signature table to fill, so sign must refuse it and create no output file.
    WriteFile(Path("legacy.bin"), FillerImage(ImageKind::Kind32K, 5));
    const Outcome refused = Run("sign -o " + Path("out.bin") + " " + Path("legacy.bin"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("signature table"), std::string::npos) << refused.err;
    EXPECT_FALSE(Exists(Path("out.bin")));
}

TEST_F(IspPackTest, BadCommandLinesFailWithOneLine) {
    MakeSamples();
    // In order: no -o, no image, program number 0, a number that is not numeric, extract without
    // -o, list without a file, a length that is not accepted, a checksum for a 28672-byte image,
    // and an unknown option.
    const std::string cases[] = {
        "create " + Path("panel.bin"),
        "create -o " + Path("out") + " --exe " + Path("base"),
        "extract " + Path("panel.bin") + " 0 -o " + Path("out"),
        "extract " + Path("panel.bin") + " two -o " + Path("out"),
        "extract " + Path("panel.bin") + " 1",
        "list",
        "sample -o " + Path("out") + " 1000",
        "sample -o " + Path("out") + " 28672 --checksum 5",
        "create -o " + Path("out") + " --bogus 1 " + Path("panel.bin"),
    };
    for (const std::string& args : cases) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.code, 1) << args;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(o.err.rfind("isp-pack: ", 0), 0u) << args << ": " << o.err;
        // The first newline must also be the last character, which means exactly one line. With
        // empty text both sides would be npos and compare equal, so the prefix check above is
        // needed as well.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << args;
        EXPECT_FALSE(Exists(Path("out"))) << args;
    }
    // A command isp-pack does not know, or none: the usage lines and 2.
    for (const char* args : {"frobnicate", ""}) {
        // Exit code 2 separates an unknown or absent command from a known command that failed,
        // which gives 1.
        const Outcome unknown = Run(args);
        EXPECT_EQ(unknown.code, 2) << args;
        EXPECT_EQ(unknown.err.rfind("usage: isp-pack create ", 0), 0u)
            << args << ": " << unknown.err;
        EXPECT_EQ(unknown.out, "") << args;
    }
}

// A delivery runs only on one of the tool's programs: any other base is
// refused, naming the bases there are, and nothing is written.
TEST_F(IspPackTest, CreateRefusesABaseThatIsNotOneOfTheToolsPrograms) {
    MakeSamples();
    // Cut from a record the library builds, so the text follows the library. The length 18 must be
    // adjusted here if the prefix changes.
    const std::string prefix = BaseIdentityRecord("", "").substr(0, 18);
    // The last two cases hold a known kind and target and differ only in the ending: one has no
    // zero byte, the other has it after 80 further characters. Both must be refused like a file
    // with no record.
    const Bytes cases[] = {
        "#!/bin/sh\necho not a program\n",
        prefix + Bytes(1, '\0'),                                 // the prefix alone
        BaseProgram("fridge", "linux-x86_64"),                   // unknown kind
        BaseProgram("console", "amiga-m68k"),                    // unknown target
        "code " + BaseIdentityRecord("console", "linux-arm64"),  // no end
        "code " + BaseIdentityRecord("console", "linux-arm64") + std::string(80, 'x') + '\0',
    };
    for (const Bytes& base : cases) {
        SCOPED_TRACE(base);
        WriteFile(Path("other"), base);
        const Outcome o = Run("create -o " + Path("delivery") + " --exe " + Path("other") + " " +
                              Path("panel.bin"));
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.err, "isp-pack: " + Path("other") +
                             ": not one of the isp programs, so a delivery cannot run on it "
                             "(bases: window linux-x86_64, window linux-arm64, window "
                             "windows-x86_64, console linux-x86_64, console linux-arm64, "
                             "console windows-x86_64)\n");
        EXPECT_FALSE(Exists(Path("delivery")));
    }
}

// list says what a delivery runs on, whichever base it was built on; a
// delivery used as a base keeps the identity of the program under it.
TEST_F(IspPackTest, ListSaysWhatTheBaseIs) {
    MakeSamples();
    struct Case {
        const char* kind;
        const char* target;
        const char* shown;
    };
    const Case cases[] = {
        {"window", "linux-x86_64", "window program (isp) for Linux x86-64"},
        {"window", "linux-arm64", "window program (isp) for Linux arm64"},
        {"console", "linux-x86_64", "console program (isp-cli) for Linux x86-64"},
        {"console", "linux-arm64", "console program (isp-cli) for Linux arm64"},
        {"window", "windows-x86_64", "window program (isp) for Windows x86-64"},
        {"console", "windows-x86_64", "console program (isp-cli) for Windows x86-64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        WriteFile(Path("other"), BaseProgram(c.kind, c.target));
        ASSERT_EQ(Run("create -o " + Path("delivery") + " --exe " + Path("other") + " " +
                      Path("panel.bin"))
                      .code,
                  0);
        // The second create takes the first delivery as its base. The identity record then lies
        // deeper in the file, in front of two packages, and must still be found.
        ASSERT_EQ(Run("create -o " + Path("again") + " --exe " + Path("delivery") + " " +
                      Path("legacy.bin"))
                      .code,
                  0);
        // Only the first output line is compared: 6 characters for "base: ", the description and 1
        // for the newline. For "window program (isp) for Linux x86-64" that is 6 + 37 + 1 = 44.
        for (const char* file : {"delivery", "again"})
            EXPECT_EQ(Run("list " + Path(file)).out.substr(0, 6 + std::strlen(c.shown) + 1),
                      "base: " + std::string(c.shown) + "\n")
                << file;
    }
}

#ifdef ISP_PATH
// The built programs carry their identity; isp-pack itself is no base.
TEST_F(IspPackTest, TheBuiltWindowProgramIsABaseAndIspPackIsNot) {
    MakeSamples();
    const Outcome made =
        Run("create -o " + Path("delivery") + " --exe " + ISP_PATH + " " + Path("panel.bin"));
    ASSERT_EQ(made.code, 0) << made.err;
    // The expected text is built from the target and version of this build, because they differ
    // from one build to another.
    EXPECT_EQ(Run("list " + Path("delivery")).out,
              "base: " + DescribeBase({"window", ISP_BUILD_TARGET, ISP_VERSION}) +
                  "\n 1: Orla 20 panel board V1.x, V2.x and V3.x v1.05 2008-11-20\n");
    EXPECT_EQ(
        Run("create -o " + Path("other") + " --exe " + ISP_PACK_PATH + " " + Path("panel.bin"))
            .code,
        1);
}
#endif

TEST_F(IspPackTest, DefaultBaseIsTheIspBesideIt) {
    MakeSamples();
    const std::string tool = Path("isp-pack");
    // The tool is copied into the test folder so that the test decides which isp lies beside it.
    ASSERT_EQ(std::system(("cp '" + std::string(ISP_PACK_PATH) + "' '" + tool + "'").c_str()), 0);
    // The added first line tells this file from the "base" file of SetUp, which has the same
    // contents otherwise. Its 16 characters are what is looked for at the start of the delivery.
    WriteFile(Path("isp"), "the isp program\n" + BaseProgram());
    ::chmod(Path("isp").c_str(), 0755);
    const Outcome o = Run("create -o " + Path("delivery") + " " + Path("panel.bin"), tool);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(ReadFile(Path("delivery")).substr(0, 16), "the isp program\n");
    struct stat st {};
    ASSERT_EQ(::stat(Path("delivery").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);  // the delivery runs like the isp it came from
}

// Permission bits as written in octal ("4755"), for readable failures.
std::string Octal(mode_t mode) {
    // The mask removes the file type, so 0100755 from stat gives "755". At most four digits
    // remain, which fit the buffer easily.
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A delivery takes its base's permission bits but never the setuid, setgid
// or sticky bit: as root a setuid base would otherwise give a setuid delivery
// owned by root.
TEST_F(IspPackTest, DeliveryTakesTheBasesPermissionsWithoutSpecialBits) {
    MakeSamples();
    // The umask is part of what the delivery gets; a known one for the table.
    struct Umask {
        // Commands started by Run inherit the umask of this process. The destructor puts the old
        // value back even when a failed ASSERT leaves the test early, so later tests are not
        // affected.
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask022;
    // The base 0555 gives 0755: the owner may write the delivery even where the base was
    // read-only. The base 0700 gives 0700, so group and others gain nothing.
    const struct {
        mode_t base;
        mode_t delivery;
    } cases[] = {
        {0755, 0755}, {04755, 0755}, {02755, 0755}, {01755, 0755}, {0700, 0700}, {0555, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("base " + Octal(c.base));
        ASSERT_EQ(::chmod(Path("base").c_str(), c.base), 0);
        struct stat st {};
        ASSERT_EQ(::stat(Path("base").c_str(), &st), 0);
        // chmod can succeed and still drop the setgid bit, for instance when the file's group is
        // not one of the caller's. Without this check such a case would pass without testing
        // anything.
        ASSERT_EQ(Octal(st.st_mode), Octal(c.base));  // the system kept the bits to be copied
        // Each case has to create the file anew, otherwise the mode left by the case before could
        // hide a wrong one.
        std::remove(Path("delivery").c_str());
        const Outcome o = Run("create -o " + Path("delivery") + " --exe " + Path("base") + " " +
                              Path("panel.bin"));
        ASSERT_EQ(o.code, 0) << o.err;
        ASSERT_EQ(::stat(Path("delivery").c_str(), &st), 0);
        EXPECT_EQ(Octal(st.st_mode), Octal(c.delivery));
    }
}

// A header's free text may hold any byte from 0x20 up: list shows its
// controls (DEL, the C1 controls raw and in their UTF-8 form) as '?' and
// keeps printable Latin-1 as it is.
TEST_F(IspPackTest, ListShowsControlsOfHeaderTextsAsQuestionMarks) {
    struct Case {
        const char* name;
        Bytes freeText;
        const char* shown;
    };
    // The literals are split after \x9b because a hex escape takes in all hex digits that follow,
    // so "\x9b1m" would be read as \x9b1. In the third case the raw control, DEL and the two-byte
    // UTF-8 form become one '?' each. In the last, C2 A0 stays, since A0 lies just above the C1
    // range 80 to 9F.
    const Case cases[] = {
        {"CSI",
         "\x9b"
         "1m",
         "?1m"},
        {"CSI in UTF-8",
         "\xc2\x9b"
         "2J",
         "?2J"},
        {"both and DEL",
         "a\x9b"
         "1m\x7f\xc2\x9b"
         "2J",
         "a?1m??2J"},
        {"printable Latin-1", "caf\xe9 \xa0\xc2\xa0\xff", "caf\xe9 \xa0\xc2\xa0\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = FillerImage(ImageKind::Kind25408, 3);
        PlaceHeader(image, ImageKind::Kind25408, HeaderType3(53, "2.00 2010-10-10", c.freeText));
        WriteFile(Path("texts.bin"), image);
        ASSERT_EQ(
            Run("create -o " + Path("texts") + " --exe " + Path("base") + " " + Path("texts.bin"))
                .code,
            0);
        const Outcome listed = Run("list " + Path("texts"));
        EXPECT_EQ(listed.code, 0);
        // The search starts from the newline before the program line, so whatever list prints
        // about the base is skipped. Adding 1 leaves that newline out of the comparison.
        const std::size_t at = listed.out.find("\n 1: ");
        ASSERT_NE(at, std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.substr(at + 1),
                  " 1: Lumo A panel v2.00 2010-10-10 " + std::string(c.shown) + "\n");
    }
}

}  // namespace
}  // namespace isp
