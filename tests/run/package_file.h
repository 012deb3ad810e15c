// A delivery in a temporary folder for the run tests that load programs the
// way the run does: some bytes standing for the executable, then the package
// of the given programs.  Removed again at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/package_writer.h"
#include "package/sample_image.h"
#include "test_files.h"
#include "test_package.h"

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
        path_ = folder_.Path("isp");
        WriteFileBytes(path_, Bytes(64, 'x') + BuildPackage(programs));
    }
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    const std::string& Path() const { return path_; }

  private:
    TempFolder folder_{"isp-run-test"};
    std::string path_;
};

}  // namespace isp::test
