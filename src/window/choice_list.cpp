/*
 * Turns a request's entries into list rows and a picked row back into an entry's number. Sorting
 * rearranges positions rather than entries, so the request stays untouched and its selected
 * position can still be recognised after the move. A row number only has meaning with the list
 * ChoiceRows returned.
 */
#include "window/choice_list.h"

#include <algorithm>
#include <cstdint>

namespace isp {

namespace {

// The simple case folding of one Latin-1 character, as a UTF-16 code unit:
// capitals to small letters, the micro sign to the Greek mu it folds to.
uint16_t Folded(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0xB5) return 0x03BC;
    return c;
}

}  // namespace

bool ChoiceTextBefore(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const uint16_t x = Folded(static_cast<unsigned char>(a[i]));
        const uint16_t y = Folded(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    // Equal over the common length: the shorter text goes first, and identical texts give false,
    // as a strict ordering must.
    return a.size() < b.size();
}

ChoiceList ChoiceRows(const ChoiceRequest& request, bool sorted) {
    std::vector<int> order(request.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    if (sorted) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return ChoiceTextBefore(request.entries[a].text, request.entries[b].text);
        });
    }
    ChoiceList list;
    for (std::size_t row = 0; row < order.size(); ++row) {
        list.rows.push_back(request.entries[order[row]]);
        // With texts "b", "a" and selectedIndex 0, sorting gives order 1, 0, so selectedRow
        // becomes 1. An index matching no entry leaves -1.
        if (order[row] == request.selectedIndex) list.selectedRow = static_cast<int>(row);
    }
    return list;
}

ChoiceAnswer ChoiceAnswerOf(const ChoiceList& list, bool ok, int row) {
    ChoiceAnswer answer;
    answer.ok = ok;
    if (row >= 0 && row < static_cast<int>(list.rows.size())) {
        answer.hasSelection = true;
        answer.number = list.rows[row].number;
    }
    return answer;
}

}  // namespace isp
