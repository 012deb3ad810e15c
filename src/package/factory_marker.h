// The factory overwrite mode: with the single argument OVERWRITE or RST and a
// marker file holding exactly the installation's marker phrase, every load
// takes the device last chosen by the operator instead of the program's own.
#pragma once

#include <string>
#include <vector>

namespace isp {

// The build gives the place on Windows (ISP_DEFAULT_MARKER_FILE).
#ifndef ISP_DEFAULT_MARKER_FILE
#define ISP_DEFAULT_MARKER_FILE "/etc/isp/test.cfg"
#endif
constexpr const char* kDefaultMarkerFile = ISP_DEFAULT_MARKER_FILE;
constexpr const char* kMarkerFileVariable = "ISP_MARKER_FILE";

// The marker file's place: $ISP_MARKER_FILE when set and not empty, else
// kDefaultMarkerFile.
std::string DefaultFactoryMarkerPath();

// The command line (arguments after the program name) asks for the mode: a
// single argument that reads OVERWRITE or RST in upper case.
bool IsOverwriteArgument(const std::vector<std::string>& arguments);

// The file is exactly the nine bytes of the marker phrase.  Any failure to
// open or read it counts as not qualifying.
bool MarkerFileQualifies(const std::string& path);

}  // namespace isp
