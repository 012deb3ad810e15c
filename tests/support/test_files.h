// Temporary folders and environment variables for tests that run on Linux
// and, built for Windows, under wine.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace isp::test {

// A new empty folder under the system's temporary folder, removed with all
// it holds when the object goes.  Path() uses "/" between names, which
// Windows takes as well.
class TempFolder {
  public:
    explicit TempFolder(const std::string& stem = "isp-test") {
        namespace fs = std::filesystem;
        static std::atomic<unsigned> counter{0};
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        for (unsigned attempt = 0; attempt < 1000; ++attempt) {
            fs::path candidate = base / (stem + "-" + std::to_string(std::random_device{}()) + "-" +
                                         std::to_string(counter++));
            if (fs::create_directory(candidate, ec)) {
                dir_ = candidate.generic_string();
                return;
            }
        }
        ADD_FAILURE() << "no temporary folder under " << base;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

// Sets or removes an environment variable of this process
// (support/posix/environment.cpp, support/win32/environment.cpp).
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// Where the programs look for the factory marker file on this system when
// ISP_MARKER_FILE is not set, written out as the documentation gives it.
extern const char* const kSystemMarkerFile;

}  // namespace isp::test
