/*
 * Keeps entry numbers equal to port numbers in the serial port's list, with "&none" at 0, so scan
 * results and clicks need no translation. Listed builds the entries, scans change only their
 * enabled flags, and Choose turns an entry into a port name.
 */
#include "window/port_list_model.h"

#include "serial/port_names.h"

namespace isp {

PortListModel::PortListModel(const std::vector<std::string>& names) {
    entries_.push_back({"&none", std::string(), true});
    const std::vector<std::string> captions = serial::AcceleratorCaptions(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        entries_.push_back({captions[i], names[i], true});
}

PortListModel PortListModel::Listed(serial::SerialPort& port) {
    // Must run first, since it fills the names copied below. A PortCount of 2 takes PortNames[1]
    // and PortNames[2].
    port.ListPorts();
    // PortNames[0] is the chosen port; the list follows it.
    return PortListModel(std::vector<std::string>(port.PortNames.begin() + 1,
                                                  port.PortNames.begin() + 1 + port.PortCount));
}

void PortListModel::SetAvailable(const std::vector<bool>& available) {
    for (std::size_t i = 1; i < entries_.size(); ++i)
        entries_[i].enabled = i < available.size() && available[i];
}

void PortListModel::Scan(serial::SerialPort& port, bool skip) {
    SetAvailable(port.CheckAvail(skip));
}

bool PortListModel::TryEntry(serial::SerialPort& port, int i) {
    // Entry 0 has no port to open, so it is refused along with numbers past the end.
    if (i < 1 || i >= static_cast<int>(entries_.size())) return false;
    entries_[i].enabled = port.PortOpens(i);
    return entries_[i].enabled;
}

int PortListModel::EntryForKey(char key) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The first match wins, and disabled entries match too.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& caption = entries_[i].caption;
        const std::size_t amp = caption.find('&');
        if (amp != std::string::npos && amp + 1 < caption.size() &&
            lower(caption[amp + 1]) == lower(key))
            return static_cast<int>(i);
    }
    return -1;
}

// The reference points into entries_, so it lasts only while the model keeps those entries.
const std::string& PortListModel::Choose(int entry) {
    checked_ = entry >= 0 && entry < static_cast<int>(entries_.size()) ? entry : 0;
    return entries_[checked_].port;
}

}  // namespace isp
