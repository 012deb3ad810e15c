// Loading programs from the package appended to the executable, or from a
// data resource, and listing the package.
//
// The package is a chain of links read from the end of the file backwards:
// the last 4 bytes are the masked length L of link 1, the L bytes before
// them its data (scrambled program, then the stored sum), the 4 bytes before
// that the masked length of link 2, and so on, until a masked length that
// decodes to 0 ends the chain.  Program k is link k.  In a signed Windows
// program the chain ends where its certificate table begins instead
// (package/certificate_table.h).
//
// Usage:
//   PackageState state;
//   PackageEnvironment env = PackageEnvironment::ForProcess(argc, argv);
//   ReadFiles(state, env, op);            // state.ProgramList, state.MultiProgram
//   state.ProgramIndex = 1;
//   OpenFile(state, env, op, "", 0);      // loads program 1; label text in state.programLabel
//   OpenFile(state, env, op, "CELLIOS", 32772);   // the module update resource
//
// A package already in memory (a fuzz target, a tool that holds the file)
// is read the same way: set env.packageBytes to the whole carrier file.
//
// Callers look at state.ProgramIndex (0 after a failed load or when there is
// no such program), state.LoadedPath (set only by a complete load from the
// package) and state.DeviceCode; the returned LoadResult says the same in
// one word.  No exception leaves these functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package/package_state.h"
#include "platform/bytes.h"
#include "platform/file_access.h"
#include "platform/operator.h"

namespace isp {

constexpr const char* kFileReadError = "File read error";

// Where loads read from and what the command line asked for.
struct PackageEnvironment {
    // The file that carries the package: the running program by default.
    std::string executablePath = platform::OwnExecutablePath();
    // When set, the package is read from these bytes (the carrier file's whole
    // contents) and no file is opened; executablePath then only names them
    // and becomes LoadedPath as given.
    std::shared_ptr<const Bytes> packageBytes;
    std::vector<std::string> arguments;  // command-line arguments after the program
    std::string markerFilePath;          // the factory marker file
    // False: a program whose header names no device is not asked about; it
    // gets "???" as its device name (used by tools that list packages).
    bool askForDevice = true;

    // The running program: its own file, argv[1..], the marker file from
    // the environment (ISP_MARKER_FILE) or its default.
    static PackageEnvironment ForProcess(int argc, const char* const* argv);
};

enum class LoadResult {
    NoProgram,  // the package has no program at ProgramIndex; nothing else changed
    Failed,     // read error, unknown length or sum mismatch: "File read error"
    Cancelled,  // the operator cancelled the device choice; the label stays empty
    Loaded,     // the program is in ProgramImage and identified
};

// Loads one program: from the package at state.ProgramIndex when
// resourceName is empty, else from the resource of that name and the given
// stored length.
LoadResult OpenFile(PackageState& state, const PackageEnvironment& env, Operator& op,
                    const std::string& resourceName, int32_t length);

// Loads every program of the package in turn and builds state.ProgramList
// and state.MultiProgram.  Returns the result of the load that ended the
// walk: NoProgram at the end of the chain, Failed when a damaged link ended
// it (that link and all behind it are not listed).
LoadResult ReadFiles(PackageState& state, const PackageEnvironment& env, Operator& op);

// True when a walk over the package (ReadFiles, then loading program 1)
// would neither ask the operator nor depend on the factory overwrite mode:
// every program up to the first that cannot load names its device in a
// header near its start, and the command line does not ask for the overwrite
// mode.  Reads only the headers: a few hundred bytes a program.
bool WalkAsksNothing(const PackageEnvironment& env);

// The stored bytes (data and sum) of program k (1-based) of the package, when
// it exists and has a known length; empty otherwise.
Bytes StoredProgram(const PackageEnvironment& env, uint16_t k);

// The stored bytes (data and sum) of the package's programs of a known
// length, in chain order, read in one pass over the chain; it stops at the
// chain's end, at a link that does not fit, and after 64 MiB.  For
// DescrambleCache::Prepare ahead of ReadFiles.
std::vector<Bytes> StoredPrograms(const PackageEnvironment& env);

// Finding link k in a file of the given contents; exposed for tools and tests.
enum class LinkStatus { Found, EndOfChain, ReadError };
struct LinkLocation {
    LinkStatus status = LinkStatus::ReadError;
    uint64_t offset = 0;  // first data byte of the link
    // LinkLength: program bytes plus the 4-byte sum.  Also set on a
    // ReadError when link k's own length was read but its data lie outside
    // the file; 0 when the walk failed before link k.
    uint32_t length = 0;
};
// In the file at path (a ReadError when it does not open).
LinkLocation FindLinkInFile(const std::string& path, uint16_t k);
// The same walk over a carrier file held in memory.
LinkLocation FindLink(const Bytes& carrier, uint16_t k);

}  // namespace isp
