// Feeds arbitrary program bytes through the header parse and the legacy
// identification, and as a well-formed package, so that identification and
// the device step see every kind of header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_operator.h"
#include "fuzz_state.h"
#include "package/package_reader.h"
#include "package/program_identity.h"
#include "patched_package.h"

using namespace isp;

namespace {

const ImageKind kKinds[] = {ImageKind::Kind32K,    ImageKind::Kind64K,  ImageKind::Kind28K,
                            ImageKind::Kind56K,    ImageKind::Kind120K, ImageKind::Kind25408,
                            ImageKind::Kind137351, ImageKind::Kind512K};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The header parse and the legacy identification on their own.
    Bytes header(reinterpret_cast<const char*>(data + 2), size - 2 < 64 ? size - 2 : 64);
    header.resize(kHeaderSize, '\0');
    const VersionRecord parsed = ParseHeader(reinterpret_cast<const uint8_t*>(header.data()));
    if (parsed.kind != VersionRecord::kUnknown && parsed.kind != VersionRecord::kHeader)
        std::abort();
    const uint16_t checksum = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const LegacyIdentity legacy = IdentifyLegacy(size % 2 ? Bytes() : header, checksum);
    if (legacy.record.text.size() > 253) std::abort();

    // A whole program: the input is placed at a header place of the kind
    // (and at the end, for the legacy check area) of a zero program, in a
    // package kept per kind, and loaded by the real reader.
    const int k = data[0] % 8;
    static std::unique_ptr<fuzz::PatchedPackage> packages[8];
    if (!packages[k]) {
        std::size_t offset = 0;
        if (!HeaderOffset(kKinds[k], offset)) offset = ProgramLength(kKinds[k]) - 192;
        packages[k] = std::make_unique<fuzz::PatchedPackage>(kKinds[k], offset);
    }
    fuzz::PatchedPackage& package = *packages[k];
    const std::size_t placed = package.Place(data + 2, size - 2);

    PackageEnvironment env;
    env.executablePath = "package";
    env.packageBytes = package.Carrier();
    env.markerFilePath = "/nonexistent/marker";
    fuzz::FuzzOperator op(data[1]);
    PackageState& state = fuzz::ReusedLoadState();
    state.ProgramIndex = 1;
    const LoadResult r = OpenFile(state, env, op, "", 0);
    if (r == LoadResult::Failed || r == LoadResult::NoProgram) std::abort();
    if (r == LoadResult::Loaded && state.programLabel.empty()) std::abort();
    // The loaded program holds the input where it was put.
    if (std::memcmp(state.ProgramImage.data() + package.Offset(), data + 2, placed) != 0)
        std::abort();
    return 0;
}
