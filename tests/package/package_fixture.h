// Shared set-up of the package tests: a temporary folder, an "executable"
// made of a few filler bytes followed by a package, and the state, operator
// and environment a load needs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/sample_image.h"
#include "scripted_operator.h"
#include "test_files.h"

namespace isp::test {

inline Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A program of the kind whose header names device (for the legacy kinds the
// header sits before the check area).
inline Bytes ProgramWithHeader(ImageKind kind, const Bytes& header, uint32_t seed = 1) {
    Bytes image = FillerImage(kind, seed);
    PlaceHeader(image, kind, header);
    return image;
}

// A legacy program without header whose check area gives checksum.
inline Bytes LegacyProgram(ImageKind kind, uint16_t checksum, uint32_t seed = 1) {
    Bytes image = FillerImage(kind, seed);
    ForceLegacyChecksum(image, checksum);
    return image;
}

class PackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = folder.Dir();
        ASSERT_FALSE(dir.empty());
        exe = dir + "/isp";
        env.executablePath = exe;
        env.markerFilePath = dir + "/test.cfg";
    }
    void TearDown() override {
        for (const std::string& name : created) std::remove(name.c_str());
        std::remove(exe.c_str());
    }

    // Writes the executable: a small base followed by the raw package bytes.
    void WriteExecutable(const Bytes& package) { WriteWholeFile(exe, kBase + package); }
    void WritePackage(const std::vector<Bytes>& programs) {
        WriteExecutable(BuildPackage(programs));
    }
    std::string File(const std::string& name, const Bytes& content) {
        const std::string path = dir + "/" + name;
        WriteWholeFile(path, content);
        created.push_back(path);
        return path;
    }

    LoadResult Load(uint16_t index) {
        state.ProgramIndex = index;
        return OpenFile(state, env, op, "", 0);
    }

    const Bytes kBase = Bytes(
        "\x7F"
        "ELF-base-of-the-executable",
        27);
    TempFolder folder{"isp-package-test"};
    std::string dir, exe;
    std::vector<std::string> created;
    PackageState state;
    PackageEnvironment env;
    ScriptedOperator op;
};

}  // namespace isp::test
