// A delivery in a temporary folder for the run tests that load programs the
// way the run does: some bytes standing for the executable, then the package
// of the given programs.  Removed again at the end of the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../app/test_package.h"
#include "package/package_writer.h"
#include "package/sample_image.h"

namespace isp::test {

// A program of the kind whose header names the device and the version.
inline Bytes ProgramFor(ImageKind kind, uint8_t device, const std::string& versionDate,
                        uint32_t seed = 1) {
    Bytes image = FillerImage(kind, seed);
    PlaceHeader(image, kind, HeaderType3(device, versionDate));
    return image;
}

class PackageFile {
  public:
    explicit PackageFile(const std::vector<Bytes>& programs) {
        char pattern[] = "/tmp/isp-run-test-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        EXPECT_NE(dir, nullptr);
        dir_ = dir ? dir : "/tmp";
        path_ = dir_ + "/isp";
        WriteFileBytes(path_, Bytes(64, 'x') + BuildPackage(programs));
    }
    ~PackageFile() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string dir_, path_;
};

}  // namespace isp::test
