// Packages for the window tests: programs whose header names their device,
// appended to a given base file.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/image_kind.h"
#include "package/package_writer.h"
#include "package/sample_image.h"

namespace isp::test {

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text file; a last line without its newline is marked so.
inline std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    const Bytes text = ReadFileBytes(path);
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (at != text.size()) lines.push_back(text.substr(at) + "<no newline>");
    return lines;
}

inline void WriteFileBytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A 28K program for device 2 ("Orla 30 panel") with version 1.05.
inline Bytes PanelProgram(uint32_t seed) {
    Bytes image = FillerImage(ImageKind::Kind28K, seed);
    PlaceHeader(image, ImageKind::Kind28K, HeaderType3(2, "1.05 2008-11-20"));
    return image;
}

// The package of `count` such programs; with `damaged`, one scrambled byte
// of program 1 is changed so that its load fails.
inline Bytes TestPackage(int count, bool damaged) {
    std::vector<Bytes> programs;
    for (int i = 0; i < count; ++i) programs.push_back(PanelProgram(static_cast<uint32_t>(i + 1)));
    Bytes package = BuildPackage(programs);
    if (damaged) package[package.size() - 100] ^= 0x5A;
    return package;
}

}  // namespace isp::test
