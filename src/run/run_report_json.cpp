#include "run/run_report_json.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace isp {

namespace {

// A Latin-1 text as a JSON string: quotes, backslashes and control bytes
// escaped, bytes above 127 as their two-byte UTF-8 form.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else if (c >= 0x80) {
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Empty means not known.
std::string TextOrNull(const std::string& text) {
    return text.empty() ? "null" : Quoted(text);
}

}  // namespace

std::string RunReportJson(const RunReport& report) {
    // Every object's keys in alphabetical order, the phases' too.
    std::vector<std::pair<std::string, uint32_t>> phaseMs;
    for (std::size_t i = 0; i < kRunPhases; ++i) {
        const RunPhase phase = static_cast<RunPhase>(i);
        phaseMs.emplace_back(PhaseName(phase), report.PhaseMs(phase));
    }
    std::sort(phaseMs.begin(), phaseMs.end());
    std::string phases;
    for (const auto& [key, ms] : phaseMs)
        phases += (phases.empty() ? "" : ",") + Quoted(key) + ":" + std::to_string(ms);

    std::string line = "{";
    auto field = [&line](const char* key, const std::string& value) {
        if (line.size() > 1) line += ',';
        line += Quoted(key) + ":" + value;
    };
    field("blocks_written", std::to_string(report.blocksWritten));
    field("device_code", report.deviceCode != 0 ? std::to_string(report.deviceCode) : "null");
    field("device_name", TextOrNull(report.deviceName));
    field("device_version", TextOrNull(report.deviceVersion));
    field("file_version", TextOrNull(report.fileVersion));
    field("module_version", TextOrNull(report.moduleVersion));
    field("phases_ms", "{" + phases + "}");
    field("port", TextOrNull(report.port));
    field("prescribed_waits_ms", std::to_string(report.prescribedWaitMs));
    field("reason", TextOrNull(report.reason));
    field("result", std::to_string(report.result));
    field("result_meaning", Quoted(ResultMeaning(report.result)));
    field("start", TextOrNull(report.start));
    return line + "}";
}

}  // namespace isp
