// The commands of isp-pack.  Each returns the process exit code (0 = done)
// and writes its one-line error message, if any, to err.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace isp::pack {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace isp::pack
