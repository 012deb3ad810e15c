#include "package/package_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "config/settings.h"
#include "package/certificate_table.h"
#include "package/device_step.h"
#include "package/device_table.h"
#include "package/factory_marker.h"
#include "package/package_scrambler.h"
#include "platform/file_access.h"
#include "platform/large_buffer.h"
#include "platform/resources.h"

namespace isp {
namespace {

// The bytes a load walks: the carrier file on disk or its contents in memory.
class PackageSource {
  public:
    virtual ~PackageSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false on any error or short read.
    virtual bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t n) const = 0;

    // Where the chain's last link ends: the end of the file, or in a signed
    // Windows program the start of its certificate table.
    uint64_t End() const {
        const uint64_t size = Size();
        return PackageEnd(
            FindCertificateTable(size, [this](uint64_t offset, uint8_t* buffer,
                                              std::size_t n) { return ReadAt(offset, buffer, n); }),
            size);
    }
};

// A file on disk, open for reading while one walk or load uses it.
class FileSource : public PackageSource {
  public:
    explicit FileSource(const std::string& path) : file_(path) {}
    bool IsOpen() const { return file_.IsOpen(); }
    uint64_t Size() const override { return file_.Size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t n) const override {
        return file_.ReadAt(offset, buffer, n);
    }

  private:
    platform::FileReader file_;
};

// The carrier file's contents, held by the caller.
class MemorySource : public PackageSource {
  public:
    explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t n) const override {
        if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
        std::memcpy(buffer, bytes_.data() + offset, n);
        return true;
    }

  private:
    const Bytes& bytes_;
};

// One step back along the chain of links, from position (the end of the
// link to take): its length goes to length and position to the start of
// its data.
enum class ChainStep { Link, End, Broken };
ChainStep StepBack(const PackageSource& source, uint32_t mask, uint64_t& position,
                   uint32_t& length) {
    uint8_t masked[4];
    length = 0;
    if (position < 4 || !source.ReadAt(position - 4, masked, 4)) return ChainStep::Broken;
    length = ReadLe32(masked) ^ mask;
    // The terminator ends the chain wherever it is met: there are no links
    // behind it, only the executable itself.
    if (length == 0) return ChainStep::End;
    // Each step moves strictly backwards and stays inside the file, so a
    // crafted length can neither reach before the start nor loop.
    if (length > position - 4) return ChainStep::Broken;
    position -= 4 + static_cast<uint64_t>(length);
    return ChainStep::Link;
}

LinkLocation FindLinkIn(const PackageSource& source, uint16_t k) {
    LinkLocation link;
    if (k == 0) {
        link.status = LinkStatus::EndOfChain;
        return link;
    }
    const uint32_t mask = config::Settings().lengthMask;
    uint64_t position = source.End();
    for (uint32_t pass = 1; pass <= k; ++pass) {
        uint32_t d = 0;
        const ChainStep step = StepBack(source, mask, position, d);
        if (step == ChainStep::End) {
            link.status = LinkStatus::EndOfChain;
            return link;
        }
        // The length of a broken link k is still reported: it decides the
        // failed load's kind.
        if (step == ChainStep::Broken) {
            LinkLocation error;
            if (pass == k) error.length = d;
            return error;
        }
        link.length = d;
    }
    link.status = LinkStatus::Found;
    link.offset = position;
    return link;
}

// The package's bytes: in memory when the environment holds them, else the
// carrier file; nullptr when the file cannot be opened.
const PackageSource* OpenSource(const PackageEnvironment& env, std::optional<FileSource>& file,
                                std::optional<MemorySource>& memory) {
    if (env.packageBytes) return &memory.emplace(*env.packageBytes);
    file.emplace(env.executablePath);
    return file->IsOpen() ? &*file : nullptr;
}

constexpr uint64_t kMostPrepared = 64u << 20;

}  // namespace

std::vector<Bytes> StoredPrograms(const PackageEnvironment& env) {
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    const PackageSource* source = OpenSource(env, file, memory);
    std::vector<Bytes> programs;
    if (source == nullptr) return programs;
    const uint32_t mask = config::Settings().lengthMask;
    uint64_t position = source->End(), read = 0;
    uint32_t d = 0;
    for (uint32_t k = 1; k <= 0xFFFF && StepBack(*source, mask, position, d) == ChainStep::Link;
         ++k) {
        if (KindFromLinkLength(d) == ImageKind::None) continue;
        if ((read += d) > kMostPrepared) break;
        Bytes stored = platform::ZeroedBytes(d);
        if (!source->ReadAt(position, reinterpret_cast<uint8_t*>(&stored[0]), d)) break;
        programs.push_back(std::move(stored));
    }
    return programs;
}

bool WalkAsksNothing(const PackageEnvironment& env) {
    if (!env.askForDevice) return true;
    if (IsOverwriteArgument(env.arguments)) return false;
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    const PackageSource* source = OpenSource(env, file, memory);
    if (source == nullptr) return true;  // the first load fails: nothing is asked
    // A header this far in is found without descrambling most of a program.
    constexpr std::size_t kMostPeeked = 4096;
    uint8_t prefix[kMostPeeked];
    uint8_t plain[kMostPeeked];
    const uint32_t mask = config::Settings().lengthMask;
    uint64_t position = source->End();  // after the step: link k's first data byte
    for (uint32_t k = 1; k <= 0xFFFF; ++k) {
        uint32_t length = 0;
        // The end of the chain or a broken link: the walk ends here.
        if (StepBack(*source, mask, position, length) != ChainStep::Link) return true;
        const ImageKind kind = KindFromLinkLength(length);
        if (kind == ImageKind::None) return true;  // a failed load ends the walk
        std::size_t offset = 0;
        if (!HeaderOffset(kind, offset) || offset + kHeaderSize > kMostPeeked) return false;
        const std::size_t n = offset + kHeaderSize;
        if (!source->ReadAt(position, prefix, n)) return true;  // fails to load
        DescrambleRegisters registers;
        DescrambleRange(registers, prefix, 0, n, plain);
        const VersionRecord header = ParseHeader(plain + offset);
        // Without a device in its header, the load asks for one.
        if (header.kind != VersionRecord::kHeader || header.device == 0) return false;
    }
    return true;
}

Bytes StoredProgram(const PackageEnvironment& env, uint16_t k) {
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    const PackageSource* source = OpenSource(env, file, memory);
    if (source == nullptr) return {};
    const LinkLocation link = FindLinkIn(*source, k);
    if (link.status != LinkStatus::Found || KindFromLinkLength(link.length) == ImageKind::None)
        return {};
    Bytes stored = platform::ZeroedBytes(link.length);
    if (!source->ReadAt(link.offset, reinterpret_cast<uint8_t*>(&stored[0]), stored.size()))
        return {};
    return stored;
}

namespace {

// The full path of the executable, as the label's owner reports it.
std::string FullPath(const std::string& path) {
    return Cut255(platform::FullPath(path));
}

// Identifies the loaded program; returns the version part of its label and
// sets DeviceCode and ImageDeviceCode when a header names the device.
std::string IdentifyLoadedProgram(PackageState& s) {
    std::size_t offset = 0;
    const uint8_t* image = s.ProgramImage.data();
    if (HeaderOffset(s.ImageKind, offset)) {
        s.ProgramVersion = ParseHeader(image + offset);
    } else {
        const std::size_t n = ProgramLength(s.ImageKind);
        const uint16_t checksum = LegacyChecksum(image + n - 128);
        const Bytes text(reinterpret_cast<const char*>(image + n - 192), kHeaderSize);
        const LegacyIdentity id = IdentifyLegacy(text, checksum);
        s.ProgramVersion = id.record;
        s.File24MHz = id.clock24MHz;
    }
    if (s.ProgramVersion.kind == VersionRecord::kHeader) {
        s.DeviceCode = s.ProgramVersion.device;
        s.ImageDeviceCode = s.ProgramVersion.device;
    }
    return VersionPart(s.ProgramVersion);
}

std::string WithoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

PackageEnvironment PackageEnvironment::ForProcess(int argc, const char* const* argv) {
    PackageEnvironment env;
    for (int i = 1; i < argc; ++i) env.arguments.emplace_back(argv[i]);
    // Without /proc the program's own file is found through argv[0].
    if (!platform::IsReadable(env.executablePath) && argc > 0 && argv[0] != nullptr)
        env.executablePath = argv[0];
    env.markerFilePath = DefaultFactoryMarkerPath();
    return env;
}

LinkLocation FindLinkInFile(const std::string& path, uint16_t k) {
    const FileSource file(path);
    if (!file.IsOpen()) return LinkLocation{};
    return FindLinkIn(file, k);
}

LinkLocation FindLink(const Bytes& carrier, uint16_t k) {
    return FindLinkIn(MemorySource(carrier), k);
}

LoadResult OpenFile(PackageState& s, const PackageEnvironment& env, Operator& op,
                    const std::string& resourceName, int32_t length) {
    s.ImageKind = ImageKind::None;
    s.ManualDevice = false;
    bool failed = false;
    bool copied = false;  // the image came from the descrambled programs kept
    Bytes stored;         // the stored bytes of the program: scrambled data and sum
    const bool fromResource = !resourceName.empty();

    if (fromResource) {
        s.DeviceCode = 0;
        s.programLabel.clear();
        s.LoadedPath.clear();
        s.CardAddress = 255;
        const uint32_t L = length > 0 ? static_cast<uint32_t>(length) : 0;
        s.ImageKind = KindFromLinkLength(L);
        Bytes resource;
        if (!FindResource(Cut255(resourceName), resource) || s.ImageKind == ImageKind::None ||
            resource.size() < L)
            failed = true;
        else
            stored = resource.substr(0, L);
    } else {
        s.CardAddress = 255;
        // Bytes in memory stand in for the file; no file is opened then.
        std::optional<FileSource> file;
        std::optional<MemorySource> memory;
        const PackageSource* source = OpenSource(env, file, memory);
        LinkLocation link;
        if (source != nullptr) link = FindLinkIn(*source, s.ProgramIndex);
        if (link.status == LinkStatus::EndOfChain) {
            s.ProgramIndex = 0;
            return LoadResult::NoProgram;
        }
        s.DeviceCode = 0;
        s.ImageDeviceCode = 0;
        s.programLabel.clear();
        op.ClearLog();
        s.ImageKind = KindFromLinkLength(link.length);
        if (link.status != LinkStatus::Found) {
            failed = true;
        } else {
            // An unrecognised length is never read.
            bool sumMatches = false;
            if (s.ImageKind == ImageKind::None) {
                failed = true;
            } else if (s.descrambled.CopyKept(
                           link.length,
                           [&](std::size_t at, uint8_t* buffer, std::size_t n) {
                               return source->ReadAt(link.offset + at, buffer, n);
                           },
                           s.ProgramImage.data(), sumMatches)) {
                copied = true;
                failed = !sumMatches;
            } else {
                stored = platform::ZeroedBytes(link.length);
                failed = !source->ReadAt(link.offset, reinterpret_cast<uint8_t*>(&stored[0]),
                                         stored.size());
            }
        }
    }

    // The kind bounds the length to at most the image size plus the sum.
    if (!failed && !copied) failed = !s.descrambled.Descramble(stored, s.ProgramImage.data());
    if (failed) {
        s.ProgramIndex = 0;
        s.programLabel = kFileReadError;
        return LoadResult::Failed;
    }

    const std::string versionPart = IdentifyLoadedProgram(s);
    if (!SettleDevice(s, env, op)) return LoadResult::Cancelled;
    s.ProgramInfo = WithoutTrailingBlanks(ProgramInfoFor(s, versionPart));
    s.programLabel = s.ProgramInfo;
    if (!fromResource)
        s.LoadedPath = env.packageBytes ? Cut255(env.executablePath) : FullPath(env.executablePath);
    return LoadResult::Loaded;
}

LoadResult ReadFiles(PackageState& s, const PackageEnvironment& env, Operator& op) {
    // The walk and the loads after it take the programs from here; a
    // process that prepared them while it started does not read them twice.
    if (s.descrambled.Empty()) s.descrambled.Prepare(StoredPrograms(env));
    s.ProgramList.clear();
    s.ProgramIndex = 0;
    LoadResult result;
    do {
        ++s.ProgramIndex;  // wraps to 0 after 65535, which ends the walk
        if (s.ProgramIndex == 0) {
            result = LoadResult::NoProgram;
            break;
        }
        result = OpenFile(s, env, op, "", 0);
        if (s.ProgramIndex != 0) {
            char number[8];
            std::snprintf(number, sizeof number, "%2u", static_cast<unsigned>(s.ProgramIndex));
            std::string line = std::string(number) + ": " + s.programLabel;
            if (IsW78E365Variant(s.ImageDeviceCode)) line += " (W78E365)";
            const std::size_t crlf = line.find("\r\n");
            if (crlf != std::string::npos) line.erase(crlf, 2);
            s.ProgramList.push_back(Cut255(line));
        }
    } while (s.ProgramIndex != 0);
    s.MultiProgram = s.ProgramList.size() > 1;
    return result;
}

}  // namespace isp
