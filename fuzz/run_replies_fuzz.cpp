// Drives the run's handshake, version check and programming phase against a
// device whose every reply comes from the input, so that each parser of a
// reply (ready text, module version, option registers, the 64-byte version
// header and its check, the legacy check, option bytes, blank check, block
// checks, acknowledges, HexFrames) sees arbitrary bytes.  The run must end,
// on virtual time, without a crash.  Layout of the input: run_harness.h.
#include <cstdint>
#include <cstdlib>

#include "run_harness.h"

using namespace isp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const fuzz::RunSetup setup = fuzz::RunSetup::Decode(data[0], data[1]);
    fuzz::ReplyLine line(data + 2, size - 2);
    fuzz::RunBench bench(setup, line);
    bench.Run(setup.firstStep);

    // Whatever the replies, the run's result stays one the exit code knows,
    // and a handshake that went on left a three-digit module version.
    const int32_t result = bench.session.SessionResult;
    if (result < 3 || result > 5) std::abort();
    if (bench.run.ModuleVersion.size() != 3) std::abort();
    return 0;
}
