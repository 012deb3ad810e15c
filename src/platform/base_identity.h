// The identity a program of this tool carries in its own bytes, so that
// isp-pack can tell which of the tool's programs a delivery is built on:
// window or console, and for which system.  Each such program compiles
// base_mark.cpp, which holds the record; isp-pack finds it in the base's file.
//
// Adding a system is one row of kBaseTargets and one branch of
// ISP_BUILD_TARGET below.
#pragma once

#include <optional>
#include <string>

#include "platform/bytes.h"

// The system this file is compiled for, as a target name of kBaseTargets.
#if defined(__linux__) && defined(__x86_64__)
#define ISP_BUILD_TARGET "linux-x86_64"
#elif defined(__linux__) && defined(__aarch64__)
#define ISP_BUILD_TARGET "linux-arm64"
#elif defined(_WIN32) && defined(__x86_64__)
#define ISP_BUILD_TARGET "windows-x86_64"
#else
#define ISP_BUILD_TARGET "unknown"
#endif

// The record begins with this text, then the kind, the target and the
// version of the program separated by one space each, and ends with a zero
// byte.  Records of earlier builds end after the target.
#define ISP_BASE_RECORD_PREFIX "isp base program: "

namespace isp {

struct BaseName {
    const char* name;         // as the record holds it
    const char* description;  // as isp-pack list shows it
};

// The programs a delivery can be built on.
constexpr BaseName kBaseKinds[] = {
    {"window", "window program (isp)"},
    {"console", "console program (isp-cli)"},
};

// The systems they are built for.
constexpr BaseName kBaseTargets[] = {
    {"linux-x86_64", "Linux x86-64"},
    {"linux-arm64", "Linux arm64"},
    {"windows-x86_64", "Windows x86-64"},
};

struct BaseIdentity {
    std::string kind;     // a name of kBaseKinds
    std::string target;   // a name of kBaseTargets
    std::string version;  // "1.0"; empty in records that carry none
};

// The record text of a program of that kind, target and version (without its
// zero; without a version when it is empty).
std::string BaseIdentityRecord(const std::string& kind, const std::string& target,
                               const std::string& version = "");

// The first well-formed record with a known kind and target in the bytes of
// a file; none for a file that is not one of the tool's programs.  A record
// lies in the program's own image, so it is found before any package
// appended behind it.
std::optional<BaseIdentity> FindBaseIdentity(const Bytes& file);

// "console program (isp-cli) for Linux arm64", then ", version 1.0" when the
// record names one.
std::string DescribeBase(const BaseIdentity& identity);

}  // namespace isp
