/*
 * Orders port names for the list, marks keyboard accelerators in their captions and screens names
 * before they become part of a path. Sorting compares neighbours through PortNameLater, which gets
 * its numbers from PortNumberOf. Captions depend on list order, because earlier names get first
 * pick of the digits.
 */
#include "serial/port_names.h"

#include <cctype>
#include <climits>

namespace isp::serial {

std::optional<long> PortNumberOf(const std::string& name) {
    std::string rest = name.compare(0, 3, "COM") == 0 ? name.substr(3) : name;
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
    if (i == rest.size()) return std::nullopt;
    long value = 0;
    for (; i < rest.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        if (!std::isdigit(c)) return std::nullopt;
        // Tested before multiplying, so value never passes INT_MAX: 2147483647 is accepted, but at
        // the last digit of 2147483648 the value 214748364 exceeds the limit 214748363.
        if (value > (INT_MAX - (c - '0')) / 10) return std::nullopt;  // 32-bit overflow
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool PortNameLater(const std::string& a, const std::string& b) {
    auto na = PortNumberOf(a);
    auto nb = PortNumberOf(b);
    auto inRange = [](const std::optional<long>& n) { return n && *n >= 0 && *n <= 255; };
    if (inRange(na) && inRange(nb)) return *na > *nb;
    return a > b;  // std::string compares bytes as unsigned char
}

void SortPortNames(std::vector<std::string>& names) {
    // Numbered and unnumbered names together can form a cycle (COM9 < COM10 < COM1x < COM9); these
    // fixed passes still end, whereas std::sort requires a consistent order.
    for (std::size_t k = names.size(); k-- > 0;)
        for (std::size_t j = 0; j < k; ++j)
            if (PortNameLater(names[j], names[j + 1])) std::swap(names[j], names[j + 1]);
}

std::vector<std::string> AcceleratorCaptions(const std::vector<std::string>& names) {
    std::string digits = "1234567890";
    std::vector<std::string> captions;
    captions.reserve(names.size());
    for (const std::string& name : names) {
        std::size_t at = std::string::npos;
        for (std::size_t d = 0; d < digits.size(); ++d) {
            at = name.find(digits[d]);
            if (at != std::string::npos) {
                // A used digit is gone for later names: COM1, COM12, COM11 become COM&1, COM1&2
                // and plain COM11.
                digits.erase(d, 1);
                break;
            }
        }
        std::string caption;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (i == at) caption += '&';
            caption += name[i];
            if (name[i] == '&') caption += '&';
        }
        captions.push_back(caption);
    }
    return captions;
}

bool IsPlainPortName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace isp::serial
