#include "run/run_report_json.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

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

// text as valid UTF-8.  A Latin-1 text is converted once; a UTF-8 text is
// kept as it is, except that a byte that starts no well-formed sequence is
// taken as Latin-1, so even a broken name gives valid UTF-8.
std::string AsUtf8(const std::string& text, Encoding encoding = Encoding::Latin1) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        uint32_t code = static_cast<unsigned char>(text[at]);
        std::size_t len = 1;
        if (encoding == Encoding::Utf8 && !Utf8Char(text, at, code, len)) {
            code = static_cast<unsigned char>(text[at]);
            len = 1;
        }
        AppendUtf8(out, code);
        at += len;
    }
    return out;
}

// Empty means not known.
nlohmann::json TextOrNull(const std::string& text, Encoding encoding = Encoding::Latin1) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(AsUtf8(text, encoding));
}

}  // namespace

// The library escapes the C0 controls; DEL and the C1 controls (U+0080 to
// U+009F) it writes raw, and a terminal showing the line would act on them.
// In valid UTF-8 the byte 0x7F and the pairs C2 80 to C2 9F are always these
// characters, so they are escaped here.
std::string WithoutRawControls(const std::string& line) {
    std::string out;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        const unsigned char next =
            at + 1 < line.size() ? static_cast<unsigned char>(line[at + 1]) : 0;
        uint32_t control = 0;
        if (c == 0x7F) {
            control = c;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            control = next;
            ++at;
        } else {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(control));
        out += escaped;
    }
    return out;
}

std::string Latin1AsUtf8(const std::string& text) {
    return AsUtf8(text);
}

std::string RunReportJson(const RunReport& report, int batch) {
    // nlohmann::json keeps an object's keys in alphabetical order.
    nlohmann::json phases = nlohmann::json::object();
    for (std::size_t i = 0; i < kRunPhases; ++i) {
        const RunPhase phase = static_cast<RunPhase>(i);
        phases[PhaseName(phase)] = report.PhaseMs(phase);
    }
    nlohmann::json line = nlohmann::json::object();
    if (batch > 0) line["batch"] = batch;
    line["blocks_written"] = report.blocksWritten;
    line["device_code"] =
        report.deviceCode != 0 ? nlohmann::json(report.deviceCode) : nlohmann::json(nullptr);
    line["device_name"] = TextOrNull(report.deviceName);
    line["device_version"] = TextOrNull(report.deviceVersion);
    line["file_version"] = TextOrNull(report.fileVersion);
    line["module_version"] = TextOrNull(report.moduleVersion);
    line["phases_ms"] = phases;
    // The port's name is the system's (UTF-8); every other text is Latin-1:
    // the start time and the keys are ASCII, the device's name comes from the
    // device table, the versions from program headers and the device, the
    // reason and the module version are the run's own texts.
    line["port"] = TextOrNull(report.port, Encoding::Utf8);
    line["prescribed_waits_ms"] = report.prescribedWaitMs;
    line["reason"] = TextOrNull(report.reason);
    line["result"] = report.result;
    line["result_meaning"] = AsUtf8(ResultMeaning(report.result));
    line["start"] = TextOrNull(report.start);
    // Every text is valid UTF-8 by now; the replacing handler only makes
    // sure that nothing can throw out of the run's report.
    return WithoutRawControls(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace isp
