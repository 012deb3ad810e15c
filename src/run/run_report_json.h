// The report line of one programming run: the run's facts as one compact
// JSON object, for the file that ISP_REPORT names.
#pragma once

#include <string>

#include "run/run_report.h"

namespace isp {

// The report as a one-line JSON object (no line break in it), keys in
// alphabetical order.  Texts the run has not learnt (a version not read, no
// port chosen) are null; every phase is present, 0 when the run did not
// reach it.  The run's texts are Latin-1 bytes (version texts come from the
// device); they are written as UTF-8.
// A run of a production station's batch (batch > 0) also carries
// "batch": its number.
std::string RunReportJson(const RunReport& report, int batch = 0);

// A Latin-1 text of the run (log lines, device texts) in UTF-8, for JSON.
std::string Latin1AsUtf8(const std::string& text);

// A JSON line in UTF-8 with DEL and the C1 controls escaped as \u00XX, which
// the JSON library writes raw; the C0 controls it escapes itself.
std::string WithoutRawControls(const std::string& line);

}  // namespace isp
