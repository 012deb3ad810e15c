// Signed Windows programs: the package ends where a certificate table that
// ends the file begins; every other layout is read as an unsigned file.
#include <memory>

#include "package/certificate_table.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package_fixture.h"
#include "pe_program.h"

namespace isp::test {
namespace {

const Bytes kPanelProgram =
    ProgramWithHeader(ImageKind::Kind28K, HeaderType3(4, "1.05 2008-11-20"), 7);

// Where the security entry points, given the file's layout: P is where the
// package ends and E the end of the file.
struct SignedCase {
    const char* name;
    uint16_t magic;
    uint32_t directoryCount;
    std::size_t tableBytes;  // bytes behind the package
    // The entry's offset and size, from P and E.
    uint32_t (*tableOffset)(uint32_t packageEnd, uint32_t fileEnd);
    uint32_t (*tableSize)(uint32_t packageEnd, uint32_t fileEnd);
    bool isSigned;
    bool loads;  // program 1 is found and loads
};

uint32_t AtPackageEnd(uint32_t p, uint32_t) {
    return p;
}
uint32_t ToFileEnd(uint32_t p, uint32_t e) {
    return e - p;
}

const SignedCase kCases[] = {
    {"signed PE32+", kPe32Plus, 16, 2048, AtPackageEnd, ToFileEnd, true, true},
    {"signed PE32", kPe32, 16, 2048, AtPackageEnd, ToFileEnd, true, true},
    {"unsigned: empty entry", kPe32Plus, 16, 0, [](uint32_t, uint32_t) { return 0u; },
     [](uint32_t, uint32_t) { return 0u; }, false, true},
    {"table one byte short of the end", kPe32Plus, 16, 2048, AtPackageEnd,
     [](uint32_t p, uint32_t e) { return e - p - 1; }, false, false},
    {"table claiming more bytes than the file has", kPe32Plus, 16, 2048, AtPackageEnd,
     [](uint32_t p, uint32_t e) { return e - p + 1; }, false, false},
    {"table claiming four gigabytes", kPe32Plus, 16, 2048, AtPackageEnd,
     [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }, false, false},
    {"table starting inside the headers", kPe32Plus, 16, 2048,
     [](uint32_t, uint32_t) { return 8u; }, [](uint32_t, uint32_t e) { return e - 8; }, false,
     false},
    {"no security entry among the directories", kPe32Plus, 4, 2048, AtPackageEnd, ToFileEnd, false,
     false},
    {"unknown optional header", 0x107, 16, 2048, AtPackageEnd, ToFileEnd, false, false},
};

// headers, package, then tableBytes of certificate (or of anything).
Bytes Layout(const SignedCase& c) {
    const Bytes package = BuildPackage({kPanelProgram});
    const uint32_t p = static_cast<uint32_t>(kPeHeadersSize + package.size());
    const uint32_t e = static_cast<uint32_t>(p + c.tableBytes);
    return PeHeaders(c.tableOffset(p, e), c.tableSize(p, e), c.magic, c.directoryCount) + package +
           CertificateBytes(c.tableBytes);
}

class SignedProgramTest : public PackageTest {};

TEST_F(SignedProgramTest, PackageEndsAtACertificateTableThatEndsTheFile) {
    for (const SignedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Layout(c);
        EXPECT_EQ(FindCertificateTable(file).isSigned, c.isSigned);

        // From memory and from the file on disk alike.
        WriteWholeFile(exe, file);
        const LinkLocation onDisk = FindLinkInFile(exe, 1);
        EXPECT_EQ(onDisk.status == LinkStatus::Found && onDisk.offset == kPeHeadersSize + 4,
                  c.loads);
        PackageEnvironment memory = env;
        memory.packageBytes = std::make_shared<const Bytes>(file);
        for (const PackageEnvironment* e : {&env, &memory}) {
            PackageState s;
            s.ProgramIndex = 1;
            EXPECT_EQ(OpenFile(s, *e, op, "", 0),
                      c.loads ? LoadResult::Loaded : LoadResult::Failed);
            if (c.loads) {
                EXPECT_EQ(Bytes(s.ProgramImage.begin(), s.ProgramImage.begin() + 28672),
                          kPanelProgram);
            }
            EXPECT_EQ(StoredPrograms(*e).size(), c.loads ? 1u : 0u);
        }
    }
}

// Linux programs have no PE header: their package ends the file as always.
TEST_F(SignedProgramTest, AProgramWithoutPeHeaderReadsAsBefore) {
    const Bytes file = Bytes(
                           "\x7F"
                           "ELF",
                           4) +
                       Bytes(100, 'x') + BuildPackage({kPanelProgram});
    EXPECT_FALSE(FindCertificateTable(file).isPeProgram);
    EXPECT_EQ(FindLink(file, 1).offset, 4u + 100 + 4);  // behind the terminator
}

TEST(CertificateTable, UnsignedCopyDropsTableEntryAndChecksum) {
    const Bytes headers = PeHeaders(kPeHeadersSize + 16, 24);
    const Bytes signedFile = headers + Bytes(16, 'c') + CertificateBytes(24);
    const Bytes plain = WithoutCertificateTable(signedFile);
    ASSERT_EQ(plain.size(), kPeHeadersSize + 16);
    EXPECT_EQ(plain.substr(SecurityEntryAt(kPe32Plus), 8), Bytes(8, '\0'));
    EXPECT_EQ(plain.substr(kOptionalHeaderAt + 64, 4), Bytes(4, '\0'));
    EXPECT_FALSE(FindCertificateTable(plain).isSigned);
    // Everything else is the signed file's.
    Bytes expected = signedFile.substr(0, plain.size());
    expected.replace(SecurityEntryAt(kPe32Plus), 8, 8, '\0');
    expected.replace(kOptionalHeaderAt + 64, 4, 4, '\0');
    EXPECT_EQ(plain, expected);

    // A file without a signature comes back as it was.
    const Bytes unsignedFile = PeHeaders(0, 0) + Bytes(16, 'c');
    EXPECT_EQ(WithoutCertificateTable(unsignedFile), unsignedFile);
    EXPECT_EQ(WithoutCertificateTable("plain bytes"), "plain bytes");
}

TEST(CertificateTable, OnlyPeProgramsArePaddedToTheTablesBoundary) {
    const Bytes pe = PeHeaders(0, 0) + "abc";
    // 1027 bytes of base: a package of 5 bytes ends at the boundary, one of 6
    // needs 7 bytes more.
    EXPECT_EQ(PaddedForSignature(pe, 6), pe + Bytes(7, '\0'));
    EXPECT_EQ(PaddedForSignature(pe, 5), pe);
    EXPECT_EQ(PaddedForSignature("not a program", 6), "not a program");
}

}  // namespace
}  // namespace isp::test
