/*
 * Turns one isp-pack command line into one action: Run picks a command function by the first word,
 * and that function parses the rest, checks it, reads its inputs and, except for listing, writes
 * one output file as its last step. A refusal or a failed read or write is thrown as a Failure,
 * which Run turns into a line on the error stream and exit code 1. Because the write comes last, a
 * refused option or a bad input leaves the output path untouched. Listing and extracting drive the
 * package reader with a silent operator in place of a user.
 */
#include "pack_commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "package/block_signature.h"
#include "package/certificate_table.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/sample_image.h"
#include "platform/base_identity.h"
#include "platform/console_operator.h"
#include "platform/file_access.h"
#include "platform/terminal_text.h"
#include "platform/whole_file.h"

namespace isp::pack {
namespace {

constexpr const char* kUsage =
    "usage: isp-pack create -o OUT [--exe BASE] IMAGE...\n"
    "       isp-pack list FILE\n"
    "       isp-pack extract FILE N -o OUT\n"
    "       isp-pack resource -o OUT IMAGE\n"
    "       isp-pack sign -o OUT IMAGE\n"
    "       isp-pack sample -o OUT LENGTH [--seed S] [--checksum C]\n"
    "                       [--header 1|2|3 --version X.YY [--date YYYY-MM-DD] [--device D]]\n"
    "       isp-pack --help | --version\n";

// What --help adds to the usage lines.
std::string HelpText() {
    return std::string(kUsage) +
           "\n"
           "Builds, lists and unpacks the program packages that the isp program carries\n"
           "behind its executable.\n"
           "\n"
           "  create    writes BASE (default: the isp program beside isp-pack, else\n"
           "            isp-cli) with the IMAGEs appended as its package; the first IMAGE\n"
           "            is program 1; BASE must be one of the isp programs; a signed\n"
           "            Windows BASE loses its signature (sign the delivery afresh)\n"
           "  list      prints what the delivery runs on (\"base: ...\"), for a Windows\n"
           "            program whether it is signed (\"signature: ...\"), then its\n"
           "            programs, one line each, as isp lists them\n"
           "  extract   writes the plain bytes of program N\n"
           "  resource  writes the resource form of a module-update program (ISP_CELLIOS)\n"
           "  sign      fills the block signature table of a 25408 or 137351 byte program\n"
           "  sample    writes a sample program of LENGTH bytes, optionally with a header\n"
           "            of type 1, 2 or 3 naming its version, date and device\n"
           "\n"
           "An IMAGE holds the plain program bytes, in one of these lengths:\n  " +
           ProgramLengthList() +
           ".\n"
           "Output files are written whole or not at all.\n"
           "Exit codes: 0 done, 1 failed (one line on standard error says why),\n"
           "2 unknown command.\n";
}

// Listing runs without a window: the console operator on a stream that
// discards everything shows nothing and asks nothing (choices are cancelled).
struct SilentOperator {
    // Must stay declared before op: members are built in this order, and op is given this stream.
    // A stream without a buffer drops all output.
    std::ostream discard{nullptr};
    ConsoleOperator op{discard};
};

// Thrown by the helpers and commands below and caught in Run. It does not derive from
// std::exception, so Run needs a catch clause of its own for it.
struct Failure {
    std::string message;
};

// Command-line words after the command: options with a value, and the rest.
struct Words {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;

    bool Has(const std::string& name) const {
        for (const auto& o : options)
            if (o.first == name) return true;
        return false;
    }
    // The last occurrence wins, so "-o a -o b" yields "b". An option not given yields an empty
    // string, which Sample relies on to refuse a missing --version or --device.
    std::string Get(const std::string& name) const {
        std::string value;
        for (const auto& o : options)
            if (o.first == name) value = o.second;
        return value;
    }
};

// Splits the words into options and positionals, in any order, starting at 1 because args[0] is
// the command. An option outside the command's own list is refused, so a misspelt one cannot be
// taken for a file name.
Words Parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed) {
    Words words;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            bool known = false;
            for (const std::string& name : allowed) known = known || name == a;
            if (!known) throw Failure{"unknown option " + a};
            if (i + 1 >= args.size()) throw Failure{"option " + a + " needs a value"};
            // The next word is taken as the value whatever it looks like, so "--seed -5" reaches
            // Number as "-5" and is refused there by the range; ++i keeps the value from being
            // parsed again as a word.
            words.options.emplace_back(a, args[++i]);
        } else {
            words.positional.push_back(a);
        }
    }
    return words;
}

// A decimal number from min to max, or a failure naming what it is.
long Number(const std::string& text, long min, long max, const std::string& what) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a leftover value would fail a good
    // number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end pointer catches trailing text: "12x" stops at "x" and is refused. Empty text needs
    // its own test, because strtol then leaves end on the terminating zero, just as after a good
    // number.
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max)
        throw Failure{what + " must be a number from " + std::to_string(min) + " to " +
                      std::to_string(max) + ", not \"" + text + "\""};
    return value;
}

Bytes ReadInput(const std::string& path) {
    Bytes data;
    std::string error;
    if (!platform::ReadWholeFile(path, data, error))
        throw Failure{path + ": cannot read: " + error};
    return data;
}

// Checks the length before any use, because Sign derives the image kind from nothing but the
// length.
Bytes ReadImage(const std::string& path) {
    Bytes image = ReadInput(path);
    if (!IsProgramLength(image.size()))
        throw Failure{path + ": " + std::to_string(image.size()) +
                      " bytes is not a program length (accepted: " + ProgramLengthList() + ")"};
    return image;
}

void WriteOutput(const std::string& path, const Bytes& data, platform::FileModeBits mode) {
    std::string error;
    if (!platform::WriteFileAtomically(path, data, mode, error))
        throw Failure{path + ": cannot write: " + error};
}

// Called by each writing command before it opens an input, so a forgotten -o is reported first. An
// empty value counts as missing.
std::string Output(const Words& words) {
    if (!words.Has("-o") || words.Get("-o").empty()) throw Failure{"no output file given (-o OUT)"};
    return words.Get("-o");
}

// The program installed beside this one that deliveries are built on: the
// window program isp, or where only the console program is there (a build
// without Qt, and Windows), isp-cli.
std::string DefaultBase() {
    const std::string self = platform::FullPath(platform::OwnExecutablePath());
    // Both separators are searched, so a Windows path works too. The separator is kept in dir:
    // "/opt/bin/isp-pack" gives "/opt/bin/". Without any separator dir stays empty and the names
    // are looked up in the current directory.
    const std::size_t slash = self.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
    for (const char* name : {ISP_PACK_WINDOW_BASE, ISP_PACK_CONSOLE_BASE})
        if (platform::IsReadable(dir + name)) return dir + name;
    // Neither is readable: the window program's path is returned anyway, so that reading it fails
    // with a message naming a path.
    return dir + ISP_PACK_WINDOW_BASE;
}

// The names of the bases this isp-pack knows, for the refusal of another.
std::string KnownBases() {
    std::string names;
    for (const BaseName& kind : kBaseKinds)
        for (const BaseName& target : kBaseTargets)
            names += std::string(names.empty() ? "" : ", ") + kind.name + " " + target.name;
    return names;
}

PackageEnvironment ListingEnvironment(const std::string& file) {
    PackageEnvironment env;
    env.executablePath = file;
    env.askForDevice = false;  // a program that names no device is listed as "???"
    return env;
}

// Builds a delivery from base, padding and package. The base is checked before the images are
// read, and the images go into the package in command-line order. A base with mode 04555 gives a
// delivery with 0755: the mask drops setuid, and the last step adds owner write.
int Create(const std::vector<std::string>& args) {
    const Words words = Parse(args, {"-o", "--exe"});
    const std::string out = Output(words);
    if (words.positional.empty()) throw Failure{"no program images given"};
    const std::string basePath = words.Has("--exe") ? words.Get("--exe") : DefaultBase();
    // A signature covers the base alone: the delivery is signed afresh once
    // made.
    const Bytes base = WithoutCertificateTable(ReadInput(basePath));
    if (!FindBaseIdentity(base))
        throw Failure{basePath +
                      ": not one of the isp programs, so a delivery cannot run on it (bases: " +
                      KnownBases() + ")"};
    std::vector<Bytes> programs;
    for (const std::string& path : words.positional) programs.push_back(ReadImage(path));
    // The delivery runs like its base, with the base's permission bits and
    // writable by its owner, but never setuid, setgid or sticky: a delivery
    // made by root from a setuid base would otherwise be a setuid program.
    const platform::FileModeBits mode = (platform::FileMode(basePath, 0755) & 0777) | 0200;
    // Padding keeps the package right before the table a signature adds, and
    // the header's checksum covers the delivery, not the base.
    const Bytes package = BuildPackage(programs);
    WriteOutput(out, WithFreshChecksum(PaddedForSignature(base, package.size()) + package), mode);
    return 0;
}

// Reports damage only at the end, so the programs before a damaged one are still listed.
int List(const std::vector<std::string>& args, std::ostream& out) {
    const Words words = Parse(args, {});
    if (words.positional.size() != 1) throw Failure{"list takes one FILE"};
    const std::string& file = words.positional[0];
    // Names a missing or unreadable file before anything else.
    const Bytes bytes = ReadInput(file);
    const std::optional<BaseIdentity> base = FindBaseIdentity(bytes);
    out << "base: " << (base ? DescribeBase(*base) : "not one of the isp programs") << '\n';
    const CertificateTable table = FindCertificateTable(bytes);
    if (table.isSigned)
        out << "signature: signed (certificate table of " << table.size << " bytes)\n";
    else if (table.isPeProgram)
        out << "signature: none\n";
    PackageState state;
    SilentOperator silent;
    Operator& op = silent.op;
    const LoadResult end = ReadFiles(state, ListingEnvironment(file), op);
    // The lines hold the programs' header texts, which may carry control
    // bytes: they go out as a terminal may show them.
    for (const std::string& line : state.ProgramList) out << TerminalSafe(line) << '\n';
    // Flushed before the possible throw, so the listed lines come out ahead of the error line.
    out.flush();
    // The list holds the programs read before the failure, so with 2 lines printed the damaged one
    // is program 3.
    if (end == LoadResult::Failed)
        throw Failure{file + ": program " + std::to_string(state.ProgramList.size() + 1) +
                      " is damaged (" + kFileReadError + ")"};
    return 0;
}

// Loads program N through the reader and writes its plain bytes. NoProgram and damage get separate
// messages, since the first means a wrong N and the second a bad file.
int Extract(const std::vector<std::string>& args) {
    const Words words = Parse(args, {"-o"});
    const std::string out = Output(words);
    if (words.positional.size() != 2) throw Failure{"extract takes FILE and N"};
    const std::string& file = words.positional[0];
    // N counts from 1, and 65535 is the most ProgramIndex can hold, so the cast below loses
    // nothing.
    const long n = Number(words.positional[1], 1, 65535, "N");
    // The bytes are dropped: the call is there to throw with the path and the read error if the
    // file cannot be read, before OpenFile is tried.
    ReadInput(file);
    PackageState state;
    SilentOperator silent;
    Operator& op = silent.op;
    state.ProgramIndex = static_cast<uint16_t>(n);
    const LoadResult result = OpenFile(state, ListingEnvironment(file), op, "", 0);
    if (result == LoadResult::NoProgram)
        throw Failure{file + ": has no program " + std::to_string(n)};
    if (result != LoadResult::Loaded)
        throw Failure{file + ": program " + std::to_string(n) + " is damaged (" + kFileReadError +
                      ")"};
    // Only the first ProgramLength bytes are the program; whatever the buffer holds behind them is
    // not written.
    const auto begin = state.ProgramImage.begin();
    WriteOutput(out, Bytes(begin, begin + ProgramLength(state.ImageKind)), 0644);
    return 0;
}

int Resource(const std::vector<std::string>& args) {
    const Words words = Parse(args, {"-o"});
    const std::string out = Output(words);
    if (words.positional.size() != 1) throw Failure{"resource takes one IMAGE"};
    WriteOutput(out, ResourceForm(ReadImage(words.positional[0])), 0644);
    return 0;
}

// Fills the block signature table of a 25,408 or 137,351-byte image, so the
// device's block checks can be compared with it.
int Sign(const std::vector<std::string>& args) {
    const Words words = Parse(args, {"-o"});
    const std::string out = Output(words);
    if (words.positional.size() != 1) throw Failure{"sign takes one IMAGE"};
    Bytes image = ReadImage(words.positional[0]);
    // The kind is looked up by link length, which is the plain length plus 4: 25408 becomes 25412.
    const ImageKind kind = KindFromLinkLength(static_cast<uint32_t>(image.size()) + 4);
    if (!KindHasSignatureTable(kind))
        throw Failure{words.positional[0] +
                      ": only 25408 and 137351 byte programs carry a signature table"};
    FillSignatureTable(kind, reinterpret_cast<uint8_t*>(image.data()), image.size());
    WriteOutput(out, image, 0644);
    return 0;
}

// Builds the image in layers: filler bytes first, then an optional header over them, then the
// optional checksum adjustment, which must follow whatever else changes bytes. --version, --date
// and --device are looked at only with --header.
int Sample(const std::vector<std::string>& args) {
    const Words words =
        Parse(args, {"-o", "--seed", "--checksum", "--header", "--version", "--date", "--device"});
    const std::string out = Output(words);
    if (words.positional.size() != 1) throw Failure{"sample takes one LENGTH"};
    const long length = Number(words.positional[0], 1, 524288, "LENGTH");
    if (!IsProgramLength(static_cast<std::size_t>(length)))
        throw Failure{std::to_string(length) +
                      " is not a program length (accepted: " + ProgramLengthList() + ")"};
    const ImageKind kind = KindFromLinkLength(static_cast<uint32_t>(length) + 4);
    const long seed = words.Has("--seed") ? Number(words.Get("--seed"), 0, UINT32_MAX, "seed") : 1;
    Bytes image = FillerImage(kind, static_cast<uint32_t>(seed));

    if (words.Has("--header")) {
        const long type = Number(words.Get("--header"), 1, 3, "header type");
        const std::string version = words.Get("--version");
        const std::string date = words.Has("--date") ? words.Get("--date") : "2000-01-01";
        // Only the number of characters is checked. A missing --version is caught here as well,
        // since it reads as an empty string.
        if (version.size() != 4) throw Failure{"--version must look like 1.02"};
        if (date.size() != 10) throw Failure{"--date must look like 2008-11-20"};
        Bytes header;
        if (type == 1) header = HeaderType1(version);
        if (type == 2) header = HeaderType2(version + " " + date);
        if (type == 3) {
            // Required for type 3: without --device the text is empty and Number refuses it.
            const long device = Number(words.Get("--device"), 0, 255, "device");
            header = HeaderType3(static_cast<uint8_t>(device), version + " " + date);
        }
        PlaceHeader(image, kind, header);
    }
    if (words.Has("--checksum")) {
        if (kind != ImageKind::Kind32K && kind != ImageKind::Kind64K)
            throw Failure{"--checksum applies only to 32768 and 65536 byte programs"};
        ForceLegacyChecksum(
            image, static_cast<uint16_t>(Number(words.Get("--checksum"), 0, 65535, "checksum")));
    }
    WriteOutput(out, image, 0644);
    return 0;
}

}  // namespace

// Failures and standard exceptions both end here as one line on err and code 1. Only listing, help
// and version write to out.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        // Without words the command is empty, matches nothing below and ends at the usage text
        // with code 2.
        const std::string command = args.empty() ? "" : args[0];
        if (command == "create") return Create(args);
        if (command == "list") return List(args, out);
        if (command == "extract") return Extract(args);
        if (command == "resource") return Resource(args);
        if (command == "sign") return Sign(args);
        if (command == "sample") return Sample(args);
        if (command == "--help" || command == "-h") {
            out << HelpText();
            return 0;
        }
        if (command == "--version") {
            out << "isp-pack " ISP_VERSION "\n";
            return 0;
        }
        err << kUsage;
        return 2;
    } catch (const Failure& f) {
        err << "isp-pack: " << f.message << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << "isp-pack: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace isp::pack
