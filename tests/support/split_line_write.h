// A line put into the locked file in two writes with a pause between them.
// One write of a whole line lands whole on most file systems even without a
// lock; in two writes, the lines of several writers at once stay whole only
// because the lock keeps the others out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/file_access.h"

namespace isp::test {

inline platform::LineWrite SplitLineWrite() {
    return [](const std::string& line, const platform::AppendBytes& write) -> int64_t {
        const std::size_t half = line.size() / 2;
        const int64_t first = write(line.data(), half);
        if (first != static_cast<int64_t>(half)) return first;
        // Time for another writer to come between the halves.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t second = write(line.data() + half, line.size() - half);
        return second < 0 ? second : first + second;
    };
}

}  // namespace isp::test
