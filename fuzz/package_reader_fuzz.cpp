// Feeds arbitrary bytes as the executable that carries the package: listing
// and loading must end in a program or "File read error", never in a crash,
// a hang or a read outside the bytes.  The package is read from memory.
//
// A mutation that changes a link's data breaks its stored sum, and such a
// link never loads; so a quarter of the mutations are followed by setting
// every link's stored sum right, which lets changed programs reach
// identification.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_operator.h"
#include "fuzz_state.h"
#include "package/package_reader.h"
#include "package/package_scrambler.h"

using namespace isp;

namespace {

// Rewrites the stored sum of every link whose length names a kind, so that
// its data, whatever they are, load.
void SetStoredSums(uint8_t* data, std::size_t size) {
    const Bytes carrier(reinterpret_cast<const char*>(data), size);
    static std::vector<uint8_t> plain(kProgramImageSize);
    for (uint16_t k = 1; k != 0; ++k) {
        const LinkLocation link = FindLink(carrier, k);
        if (link.status != LinkStatus::Found) return;
        if (KindFromLinkLength(link.length) == ImageKind::None) continue;
        const uint8_t* stored = data + link.offset;
        DescrambleProgram(stored, link.length, plain.data());
        const Bytes again =
            ScrambleProgram(Bytes(reinterpret_cast<const char*>(plain.data()), link.length - 4));
        std::memcpy(data + link.offset + link.length - 4, again.data() + link.length - 4, 4);
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 == 0) SetStoredSums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackageEnvironment env;
    env.executablePath = "package";
    env.packageBytes = std::make_shared<const Bytes>(reinterpret_cast<const char*>(data), size);
    env.markerFilePath = "/nonexistent/marker";
    fuzz::FuzzOperator op(size > 0 ? data[0] : 0);
    PackageState& state = fuzz::ReusedLoadState();
    const LoadResult end = ReadFiles(state, env, op);
    if (state.ProgramIndex != 0) std::abort();
    if (end == LoadResult::Failed && state.programLabel != kFileReadError) std::abort();

    // A load of a program that the walk did not reach.
    state.ProgramIndex = static_cast<uint16_t>(state.ProgramList.size() + 2);
    OpenFile(state, env, op, "", 0);
    return 0;
}
