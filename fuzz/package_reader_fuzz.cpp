// Feeds arbitrary bytes as the executable that carries the package: listing
// and loading must end in a program or "File read error", never in a crash,
// a hang or a read outside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_operator.h"
#include "package/package_reader.h"

using namespace isp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("isp-package", 0);
    if (fd < 0) std::abort();
    if (::ftruncate(fd, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (put <= 0) std::abort();
        done += static_cast<size_t>(put);
    }

    PackageEnvironment env;
    env.executablePath = "/proc/self/fd/" + std::to_string(fd);
    env.markerFilePath = "/nonexistent/marker";
    fuzz::FuzzOperator op(size > 0 ? data[0] : 0);
    PackageState state;
    const LoadResult end = ReadFiles(state, env, op);
    if (state.ProgramIndex != 0) std::abort();
    if (end == LoadResult::Failed && state.Lver != kFileReadError) std::abort();

    // A load of a program that the walk did not reach.
    state.ProgramIndex = static_cast<uint16_t>(state.ProgramList.size() + 2);
    OpenFile(state, env, op, "", 0);
    return 0;
}
