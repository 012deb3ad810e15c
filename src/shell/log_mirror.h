// The status log's copy on a stream (standard output): every finished log
// line, flushed at once, so a reader follows the run as it goes; control
// bytes shown as '?' (TerminalSafe), printable Latin-1 as it is.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace isp {

// What a status grid calls with each finished line (StatusGrid::onLineFinished)
// to write it to mirror, followed by an end of line; nullptr: nowhere.
std::function<void(const std::string&)> MirrorLogLines(std::FILE* mirror);

}  // namespace isp
