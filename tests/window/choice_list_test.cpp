// The choice list's rules without a window: the order of the rows, the row
// selected at start, and the answer for the row selected at the close.
#include "window/choice_list.h"

#include <gtest/gtest.h>

namespace isp {
namespace {

// Keeps only the texts, in row order, so a failed comparison prints readable strings; the numbers
// are not looked at here.
std::vector<std::string> Texts(const ChoiceList& list) {
    std::vector<std::string> texts;
    for (const ChoiceEntry& row : list.rows) texts.push_back(row.text);
    return texts;
}

TEST(ChoiceList, RowOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool sorted;
        std::vector<std::string> rows;
    };
    // Plain byte order would give Beta, Zeta, alpha in the first case. In the Latin-1 case the two
    // words fold to the same text, so they stay in the order given.
    const std::vector<Case> cases = {
        {"without regard to case", {"Zeta", "alpha", "Beta"}, true, {"alpha", "Beta", "Zeta"}},
        {"a text before its longer form", {"Orla 20", "Orla 2"}, true, {"Orla 2", "Orla 20"}},
        // Program lines carry their number right-aligned in two characters.
        {"program lines", {"10: x", " 2: y", " 1: z"}, true, {" 1: z", " 2: y", "10: x"}},
        // Latin-1 capitals fold to their small letters, which come after z.
        {"Latin-1 letters",
         {"\xE9t\xE9", "zeta", "\xC9t\xE9"},
         true,
         {"zeta", "\xE9t\xE9", "\xC9t\xE9"}},
        {"kept order", {"auto", "0", "15", "3"}, false, {"auto", "0", "15", "3"}},
    };
    for (const Case& c : cases) {
        ChoiceRequest request;
        // Each number is just the entry's position, since this test compares texts alone.
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            request.entries.push_back({c.texts[i], static_cast<int>(i)});
        EXPECT_EQ(Texts(ChoiceRows(request, c.sorted)), c.rows) << c.name;
    }
}

TEST(ChoiceList, EqualTextsKeepTheirOwnNumbersAndTheSelectionFollowsItsEntry) {
    ChoiceRequest request;
    request.entries = {{"Zeta", 3}, {"Orla 8 keypad", 14}, {"alpha", 9}, {"Orla 8 keypad", 59}};
    struct Case {
        int selectedIndex;
        int selectedRow;
    };
    // Sorted, the rows carry the numbers 9, 14, 59, 3. Entry 0 (Zeta) thus lands in row 3 and
    // entry 3 in row 2; -1 and 7, outside the four entries, select no row.
    for (const Case& c : {Case{-1, -1}, Case{0, 3}, Case{3, 2}, Case{7, -1}}) {
        request.selectedIndex = c.selectedIndex;
        const ChoiceList list = ChoiceRows(request, true);
        EXPECT_EQ(list.selectedRow, c.selectedRow) << c.selectedIndex;
        // Rows 1 and 2 have the same text, so only their numbers show that entry order survives
        // the sort.
        EXPECT_EQ(list.rows[1].number, 14);
        EXPECT_EQ(list.rows[2].number, 59);
    }
}

TEST(ChoiceList, AnswerOfTheRowSelectedAtTheClose) {
    ChoiceRequest request;
    request.entries = {{"auto", 255}, {"0", 0}, {"1", 1}};
    const ChoiceList list = ChoiceRows(request, false);
    struct Case {
        bool ok;
        int row;
        bool hasSelection;
        int number;
    };
    // A close without ok still reports the selected row. Rows -1 and 3 lie outside the three rows
    // and give number 0, which row 1 also gives, so only hasSelection tells them apart.
    for (const Case& c : {Case{true, 0, true, 255}, Case{true, 2, true, 1}, Case{false, 1, true, 0},
                          Case{true, -1, false, 0}, Case{true, 3, false, 0}}) {
        const ChoiceAnswer a = ChoiceAnswerOf(list, c.ok, c.row);
        EXPECT_EQ(a.ok, c.ok) << c.row;
        EXPECT_EQ(a.hasSelection, c.hasSelection) << c.row;
        EXPECT_EQ(a.number, c.number) << c.row;
    }
}

}  // namespace
}  // namespace isp
