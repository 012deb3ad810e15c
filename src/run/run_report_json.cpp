#include "run/run_report_json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace isp {

namespace {

// How a text of the report is encoded.  The run's own texts, the device's
// answers and the program header texts are Latin-1 (one byte, one
// character); the port's name comes from the system or the command line,
// which give UTF-8.
enum class Encoding { Latin1, Utf8 };

// The character that starts at text[at] in UTF-8, and its length in len;
// false when no well-formed sequence starts there (a stray byte, an overlong
// form, a surrogate, beyond U+10FFFF).
bool Utf8Char(const std::string& text, std::size_t at, uint32_t& code, std::size_t& len) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        code = lead;
        len = 1;
        return true;
    }
    uint32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return false;
    }
    if (at + len > text.size()) return false;
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80) return false;
        code = code << 6 | (c & 0x3F);
    }
    return code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One character as it stands in a JSON string: quotes and backslashes
// escaped, the controls (C0, DEL and C1) as \u escapes, so the line holds no
// raw control byte; every other character in UTF-8.
void AppendJsonChar(std::string& out, uint32_t code) {
    switch (code) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
        out += escaped;
    } else {
        AppendUtf8(out, code);
    }
}

// text as a JSON string in valid UTF-8.  A Latin-1 text is converted once; a
// UTF-8 text is kept as it is, except that a byte that starts no well-formed
// sequence is taken as Latin-1, so even a broken name gives valid UTF-8.
std::string Quoted(const std::string& text, Encoding encoding = Encoding::Latin1) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        uint32_t code = static_cast<unsigned char>(text[at]);
        std::size_t len = 1;
        if (encoding == Encoding::Utf8 && !Utf8Char(text, at, code, len)) {
            code = static_cast<unsigned char>(text[at]);
            len = 1;
        }
        AppendJsonChar(out, code);
        at += len;
    }
    return out + "\"";
}

// Empty means not known.
std::string TextOrNull(const std::string& text, Encoding encoding = Encoding::Latin1) {
    return text.empty() ? "null" : Quoted(text, encoding);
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
    // The port's name is the system's (UTF-8); every other text is Latin-1:
    // the start time and the keys are ASCII, the device's name comes from the
    // device table, the versions from program headers and the device, the
    // reason and the module version are the run's own texts.
    field("port", TextOrNull(report.port, Encoding::Utf8));
    field("prescribed_waits_ms", std::to_string(report.prescribedWaitMs));
    field("reason", TextOrNull(report.reason));
    field("result", std::to_string(report.result));
    field("result_meaning", Quoted(ResultMeaning(report.result)));
    field("start", TextOrNull(report.start));
    return line + "}";
}

}  // namespace isp
