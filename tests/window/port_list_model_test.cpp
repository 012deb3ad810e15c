// The port list's entries without a window: "&none" before the ports, the
// captions and ports lined up with the names, availability by port number,
// and the port a checked entry chooses.
#include "window/port_list_model.h"

#include <gtest/gtest.h>

namespace isp {
namespace {

using Names = std::vector<std::string>;

TEST(PortListModel, EntriesAvailabilityAndChoice) {
    struct Case {
        const char* name;
        Names ports;
        std::vector<bool> available;  // as SerialPort::CheckAvail answers: entry 0 unused
        int checked;                  // the button found checked after a click, -1 none
        Names captions;
        std::vector<bool> enabled;
        int checkedEntry;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {"no ports", {}, {false}, 0, {"&none"}, {true}, 0, ""},
        {"a port chosen",
         {"COM1", "COM3", "COM10"},
         {false, true, false, true},
         2,
         {"&none", "COM&1", "COM&3", "COM1&0"},
         {true, true, false, true},
         2,
         "COM3"},
        {"more than ten ports share the ten digits",
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10", "COM11",
          "COM12"},
         std::vector<bool>(13, true),
         12,
         {"&none", "COM&1", "COM&2", "COM&3", "COM&4", "COM&5", "COM&6", "COM&7", "COM&8", "COM&9",
          "COM1&0", "COM11", "COM12"},
         std::vector<bool>(13, true),
         12,
         "COM12"},
        {"&none chosen", {"COM1"}, {false, true}, 0, {"&none", "COM&1"}, {true, true}, 0, ""},
        {"a scan shorter than the list: the rest did not open",
         {"COM1", "COM2", "COM3"},
         {false, true},
         1,
         {"&none", "COM&1", "COM&2", "COM&3"},
         {true, true, false, false},
         1,
         "COM1"},
        {"no button checked counts as &none",
         {"COM1"},
         {false, true},
         -1,
         {"&none", "COM&1"},
         {true, true},
         0,
         ""},
        {"a button past the list counts as &none",
         {"COM1"},
         {false, true},
         2,
         {"&none", "COM&1"},
         {true, true},
         0,
         ""},
        // The caption doubles the "&"; the port keeps its own name.
        {"a name with an &",
         {"A&B5"},
         {false, false},
         1,
         {"&none", "A&&B&5"},
         {true, false},
         1,
         "A&B5"},
    };
    for (const Case& c : cases) {
        PortListModel model(c.ports);
        model.SetAvailable(c.available);
        Names captions;
        std::vector<bool> enabled;
        for (const PortEntry& entry : model.Entries()) {
            captions.push_back(entry.caption);
            enabled.push_back(entry.enabled);
        }
        EXPECT_EQ(captions, c.captions) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(model.Checked(), 0) << c.name;
        EXPECT_EQ(model.Choose(c.checked), c.chosen) << c.name;
        EXPECT_EQ(model.Checked(), c.checkedEntry) << c.name;
    }
}

// The dialog is shown again after a later scan: the checked entry stays,
// even where its port no longer opens, until "&none" is checked.
TEST(PortListModel, TheCheckedEntryOutlastsAScanUntilNoneIsChosen) {
    PortListModel model({"COM1", "COM2"});
    model.SetAvailable({false, true, true});
    EXPECT_EQ(model.Choose(2), "COM2");
    model.SetAvailable({false, true, false});
    EXPECT_EQ(model.Checked(), 2);
    EXPECT_FALSE(model.Entries()[2].enabled);
    model.ChooseNone();
    EXPECT_EQ(model.Checked(), 0);
}

// A plain digit or letter picks the entry whose caption underlines it, as
// its Alt form does; digits used up by earlier ports pick nothing.
TEST(PortListModel, KeysPickTheEntryOfTheirAccelerator) {
    PortListModel model({"COM1", "COM2", "COM10", "COM11", "ttyUSB0"});
    const std::vector<std::pair<char, int>> cases = {
        {'n', 0}, {'N', 0}, {'1', 1}, {'2', 2}, {'0', 3}, {'3', -1}, {'x', -1}, {'&', -1},
    };
    for (const auto& c : cases) EXPECT_EQ(model.EntryForKey(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace isp
