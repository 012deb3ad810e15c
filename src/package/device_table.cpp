/*
 * Holds the fixed list that ties a device code to its two display texts, and looks up a row by
 * code. The device choice dialog walks the whole list, while the label text is built from the
 * single row that the lookup returns. Both work on the same table, which never changes once built.
 */
#include "package/device_table.h"

namespace isp {

// Built on the first call and shared by all later ones; C++ makes that first initialisation safe
// between threads.
const std::vector<DeviceRow>& DeviceTable() {
    // The code is the key, as texts repeat: 14 and 59 have the same name. Codes have gaps, such as
    // 29, 30 and 52, so a code is not an index. For 56, 57, 58 and 61 only the dialog name carries
    // the W78E365 mark; ReadFiles adds it to the list line itself, so a mark in the label name too
    // would appear twice there. Keep these rows in step with IsW78E365Variant.
    static const std::vector<DeviceRow> table = {
        {1, "Orla 20 LCD keypad", "Orla 20 LCD keypad"},
        {2, "Orla 30 panel", "Orla 30 panel"},
        {3, "MERO-k tranking card", "MERO-k tranking card"},
        {4, "Orla 20 panel board V1.x, V2.x and V3.x", "Orla 20 panel board V1.x, V2.x and V3.x"},
        {5, "Bench tester", "Bench tester"},
        {6, "Orla 80 MAPA synopsis board", "Orla 80 MAPA synopsis board"},
        {7, "Orla 40 LCD keypad", "Orla 40 LCD keypad"},
        {8, "KORD-9 tranking controller", "KORD-9 tranking controller"},
        {9, "Orla 80 LCD keypad", "Orla 80 LCD keypad"},
        {10, "DALF splitter", "DALF splitter"},
        {11, "ISDN line module", "ISDN line module"},
        {12, "Cellio Q GM47 module", "Cellio Q GM47 module"},
        {13, "Detector test rig", "Detector test rig"},
        {14, "MERO-a Velmor card", "MERO-a Velmor card"},
        {15, "MERO-a Tarsk card", "MERO-a Tarsk card"},
        {16, "MERO-ad tranking card", "MERO-ad tranking card"},
        {17, "TOPAZ tester", "TOPAZ tester"},
        {18, "ONYX tester", "ONYX tester"},
        {19, "EKV-TLC-A/B/C keypad", "EKV-TLC-A/B/C keypad"},
        {20, "MERO-a SIA card", "MERO-a SIA card"},
        {21, "EKV-TLC-D keypad", "EKV-TLC-D keypad"},
        {22, "Lumo LCD keypad", "Lumo LCD keypad"},
        {23, "Lumo LED keypad", "Lumo LED keypad"},
        {24, "NETRA-T module", "NETRA-T module"},
        {25, "Cellio R GM47 module", "Cellio R GM47 module"},
        {26, "Cellio R GS64 module", "Cellio R GS64 module"},
        {27, "Cellio R SIM300 module", "Cellio R SIM300 module"},
        {28, "Cellio R Enabler-II G module", "Cellio R Enabler-II G module"},
        {31, "JADE tester", "JADE tester"},
        {32, "OPAL tester", "OPAL tester"},
        {33, "Cellio Q SIM300 module", "Cellio Q SIM300 module"},
        {34, "Cellio Q Enabler-II G module", "Cellio Q Enabler-II G module"},
        {40, "Cellio S SIM300 module", "Cellio S SIM300 module"},
        {41, "Cellio S Enabler-II G module", "Cellio S Enabler-II G module"},
        {44, "Orla 20 panel board V4.x", "Orla 20 panel board V4.x"},
        {45, "Orla 30 panel board V5.x", "Orla 30 panel board V5.x"},
        {46, "Dual-channel scope", "Dual-channel scope"},
        {47, "Orla 80 X tester", "Orla 80 X tester"},
        {48, "Orla 80 XPW tester", "Orla 80 XPW tester"},
        {49, "EKV-SER module", "EKV-SER module"},
        {50, "NETRA-20 module", "NETRA-20 module"},
        {51, "Orla 40 panel", "Orla 40 panel"},
        {53, "Lumo A panel", "Lumo A panel"},
        {54, "Lumo B panel", "Lumo B panel"},
        {55, "Lumo C panel", "Lumo C panel"},
        {56, "EKV-TLC-A/B/C keypad (W78E365)", "EKV-TLC-A/B/C keypad"},
        {57, "Orla 80 MAPA synopsis board (W78E365)", "Orla 80 MAPA synopsis board"},
        {58, "Orla 20 LCD keypad (W78E365)", "Orla 20 LCD keypad"},
        {59, "MERO-a Velmor card", "MERO-a Velmor card"},
        {60, "MERO-a Tarsk card", "MERO-a Tarsk card"},
        {61, "Cellio R SIM300 module (W78E365)", "Cellio R SIM300 module"},
        {62, "NETRA-30 module", "NETRA-30 module"},
        {63, "EKV-FX module", "EKV-FX module"},
        {64, "MERO-base monitoring station", "MERO-base monitoring station"},
        {65, "PHONA dialer", "PHONA dialer"},
    };
    return table;
}

// The returned pointer refers into the static table, so callers may keep it without owning it.
const DeviceRow* FindDevice(uint8_t code) {
    // Compares codes one by one, so the gaps need no special case.
    for (const DeviceRow& row : DeviceTable())
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace isp
