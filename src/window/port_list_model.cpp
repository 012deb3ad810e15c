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

const std::string& PortListModel::Choose(int entry) {
    checked_ = entry >= 0 && entry < static_cast<int>(entries_.size()) ? entry : 0;
    return entries_[checked_].port;
}

}  // namespace isp
