// What the port dialog's list shows and chooses, without a window: "&none"
// and one entry per listed port with its accelerator caption, which entries
// are enabled (the ports that opened in the last scan), which one is checked,
// and the port a checked entry chooses.  The Qt and the Win32 dialogs draw
// these entries as radio buttons and pass their clicks here; the model lives
// as long as the dialog, so the choice persists between showings.
#pragma once

#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace isp {

struct PortEntry {
    std::string caption;  // with its "&" accelerator, in the port names' bytes
    std::string port;     // the port it chooses; empty for "&none"
    bool enabled = true;
};

class PortListModel {
  public:
    // Only "&none", checked.
    PortListModel() : PortListModel(std::vector<std::string>()) {}
    // "&none" (entry 0, checked) and then the names in list order, every
    // entry enabled.
    explicit PortListModel(const std::vector<std::string>& names);

    // Lists the ports of `port` (SerialPort::ListPorts, which chooses none)
    // and makes the model of that list.
    static PortListModel Listed(serial::SerialPort& port);

    const std::vector<PortEntry>& Entries() const { return entries_; }
    int Checked() const { return checked_; }

    // Enables the entry of each port that opened: available[i] is port i of
    // the list, entry 0 unused, as SerialPort::CheckAvail answers; a port
    // past its end did not open.  "&none" stays enabled.
    void SetAvailable(const std::vector<bool>& available);
    // The scan: tries every listed port (every one counts as available when
    // skip) and enables the entries of those that open.
    void Scan(serial::SerialPort& port, bool skip);
    // One step of the scan: tries the port of entry i (1 ..) and enables its
    // entry when it opens; answers that.
    bool TryEntry(serial::SerialPort& port, int i);
    // The entry whose accelerator is `key` (a digit or letter, either case),
    // or -1.
    int EntryForKey(char key) const;

    // Entry `entry` is now the checked one (-1 or an entry outside the list:
    // none is, which counts as "&none"); answers the port chosen by it, empty
    // for none.
    const std::string& Choose(int entry);
    // Checks "&none"; the chosen port is then none.
    void ChooseNone() { checked_ = 0; }

  private:
    std::vector<PortEntry> entries_;
    int checked_ = 0;
};

}  // namespace isp
