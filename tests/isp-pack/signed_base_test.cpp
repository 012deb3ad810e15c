// Deliveries on signed Windows programs: create leaves the base's signature
// out, list says whether a delivery is signed and finds the programs in front
// of a signature added afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "package/certificate_table.h"
#include "package/package_writer.h"
#include "package/sample_image.h"
#include "pe_program.h"
#include "test_files.h"

namespace isp::test {
namespace {

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), data.size());
}

// What a signing tool does: the table appended, the security entry set.
Bytes Signed(Bytes file, std::size_t tableBytes) {
    PutLe(file, SecurityEntryAt(kPe32Plus), static_cast<uint32_t>(file.size()), 4);
    PutLe(file, SecurityEntryAt(kPe32Plus) + 4, static_cast<uint32_t>(tableBytes), 4);
    return file + CertificateBytes(tableBytes);
}

class SignedBaseTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder.Dir() + "/" + name; }
    // isp-pack's exit code and standard output.
    std::pair<int, std::string> Pack(const std::string& arguments) {
        const int status = std::system(
            ("'" ISP_PACK_PATH "' " + arguments + " >'" + Path("out") + "' 2>&1").c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Path("out"))};
    }
    TempFolder folder{"isp-signed-base"};
};

const char* const kBaseLine = "base: console program (isp-cli) for Windows x86-64\n";
const char* const kProgramLine = " 1: Orla 20 panel board V1.x, V2.x and V3.x v1.05 2008-11-20\n";

TEST_F(SignedBaseTest, SignedBaseMakesAnUnsignedDeliveryThatCanBeSigned) {
    Bytes image = FillerImage(ImageKind::Kind28K, 5);
    PlaceHeader(image, ImageKind::Kind28K, HeaderType3(4, "1.05 2008-11-20"));
    WriteFile(Path("panel.bin"), image);
    // 0x400 bytes of headers and 3 of code: the table would start unaligned.
    const Bytes unsignedBase = PeHeaders(0, 0) + "abc";
    WriteFile(Path("base.exe"), Signed(unsignedBase, 40));
    // A bare base has no package: its listing fails after the first lines.
    const std::string bareListing = Pack("list " + Path("base.exe")).second;
    EXPECT_EQ(bareListing.substr(0, bareListing.find("isp-pack:")),
              std::string(kBaseLine) + "signature: signed (certificate table of 40 bytes)\n");

    ASSERT_EQ(Pack("create -o " + Path("delivery.exe") + " --exe " + Path("base.exe") + " " +
                   Path("panel.bin"))
                  .first,
              0);
    // The base without its table, entry or checksum, padded so that the
    // package ends at the boundary a signature starts at.
    const Bytes delivery = ReadFile(Path("delivery.exe"));
    const Bytes package = BuildPackage({image});
    Bytes expectedBase = unsignedBase + Bytes(8 - (unsignedBase.size() + package.size()) % 8, '\0');
    // (the checksum is computed afresh for the delivery)
    expectedBase.replace(kOptionalHeaderAt + 64, 4, delivery.substr(kOptionalHeaderAt + 64, 4));
    EXPECT_EQ(delivery.substr(0, expectedBase.size()), expectedBase);
    EXPECT_EQ(delivery.substr(expectedBase.size()), package);
    EXPECT_EQ(Pack("list " + Path("delivery.exe")),
              std::make_pair(0, std::string(kBaseLine) + "signature: none\n" + kProgramLine));

    // Signed afterwards, it still lists and gives back its program.
    WriteFile(Path("signed.exe"), Signed(delivery, 1000));
    EXPECT_EQ(Pack("list " + Path("signed.exe")),
              std::make_pair(0, std::string(kBaseLine) +
                                    "signature: signed (certificate table of 1000 bytes)\n" +
                                    kProgramLine));
    ASSERT_EQ(Pack("extract " + Path("signed.exe") + " 1 -o " + Path("back.bin")).first, 0);
    EXPECT_EQ(ReadFile(Path("back.bin")), image);
}

}  // namespace
}  // namespace isp::test
