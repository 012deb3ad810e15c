// The questions and lists of the console, answered from a script: what each
// answer means, what is asked again, and what cancels.
#include "console_app/prompts.h"

#include <gtest/gtest.h>

#include "scripted_console.h"

namespace isp::cli {
namespace {

using test::ScriptedConsole;

TEST(AskYesNo, AnswersAndWhatIsAskedAgain) {
    struct Case {
        std::deque<std::string> answers;
        bool yes;
        int prompts;
    };
    const Case cases[] = {
        {{"y"}, true, 1},      {{" YES "}, true, 1},   {{"n"}, false, 1},
        {{""}, false, 1},      {{"No"}, false, 1},     {{"maybe", "y"}, true, 2},
        {{"<end>"}, false, 1}, {{"<stop>"}, false, 1},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.answers = c.answers;
        EXPECT_EQ(AskYesNo(console, "Continue ?"), c.yes) << console.said;
        EXPECT_EQ(console.prompts, c.prompts) << console.said;
        EXPECT_NE(console.said.find("Continue ? [y/N] "), std::string::npos);
    }
}

ChoiceRequest ProgramChoice() {
    ChoiceRequest request;
    request.caption = "Choose program";
    request.info = "File contains several programs. Please choose program to use.";
    request.entries = {{"B panel", 1}, {"A keypad", 2}, {"B panel", 3}};
    return request;
}

// The choice dialog's list is sorted by text; the numbers typed are those
// shown, the number returned is the entry's own.
TEST(ChooseFromList, NumbersFollowTheSortedListAndBadAnswersAreAskedAgain) {
    struct Case {
        std::deque<std::string> answers;
        bool ok;
        int number;
        int prompts;
    };
    const Case cases[] = {
        {{"1"}, true, 2, 1},                 // "A keypad" comes first
        {{"3"}, true, 3, 1},                 // the second "B panel" keeps its own number
        {{"4", "0", "x", "2"}, true, 1, 4},  // out of range, not a number: asked again
        {{"", "2"}, true, 1, 2},             // nothing selected: asked again
        {{"<end>"}, false, 0, 1},
        {{"9", "<stop>"}, false, 0, 2},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.answers = c.answers;
        const ChoiceAnswer answer = ChooseFromList(console, ProgramChoice());
        EXPECT_EQ(answer.ok, c.ok) << console.said;
        if (c.ok) {
            EXPECT_TRUE(answer.hasSelection);
            EXPECT_EQ(answer.number, c.number) << console.said;
        }
        EXPECT_EQ(console.prompts, c.prompts) << console.said;
    }
    ScriptedConsole console;
    console.answers = {"1"};
    ChooseFromList(console, ProgramChoice());
    EXPECT_NE(console.said.find("  1  A keypad\n  2  B panel\n  3  B panel\n"), std::string::npos)
        << console.said;
}

// The programs' header texts reach the terminal with their controls as '?':
// a C1 control raw and in its UTF-8 form, DEL; printable Latin-1 stays.
TEST(ChooseFromList, HeaderTextsShowTheirControlsAsQuestionMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"CSI",
         "Lumo A panel v2.00 2010-10-10 \x9b"
         "1m",
         "Lumo A panel v2.00 2010-10-10 ?1m"},
        {"CSI in UTF-8",
         "Lumo A panel v2.00 2010-10-10 \xc2\x9b"
         "2J",
         "Lumo A panel v2.00 2010-10-10 ?2J"},
        {"DEL", "panel\x7f", "panel?"},
        {"printable Latin-1", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChoiceRequest request = ProgramChoice();
        request.caption = "Choose " + c.text;
        request.entries = {{c.text, 1}};
        ScriptedConsole console;
        console.answers = {"1"};
        EXPECT_TRUE(ChooseFromList(console, request).ok);
        EXPECT_NE(console.said.find("  1  " + c.shown + "\n"), std::string::npos) << console.said;
        EXPECT_NE(console.said.find("Choose " + c.shown + " (1-1"), std::string::npos)
            << console.said;
        EXPECT_EQ(console.said.find_first_of(std::string("\x1b\x7f\x9b", 3)), std::string::npos)
            << console.said;
    }
}

// The card address list is typed by its own texts; Enter takes the entry
// selected at start.
TEST(ChooseFromList, CardAddressByItsTextWithTheStartSelectionOnEnter) {
    ChoiceRequest request;
    request.dialog = ChoiceDialogKind::CardAddress;
    request.caption = "Choose card address";
    request.entries.push_back({"auto", 255});
    for (int a = 0; a < 16; ++a) request.entries.push_back({std::to_string(a), a});
    struct Case {
        int selected;
        std::string answer;
        int number;
    };
    const Case cases[] = {{0, "", 255}, {4, "", 3}, {0, "3", 3}, {4, "AUTO", 255}, {0, "15", 15}};
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.answers = {c.answer};
        request.selectedIndex = c.selected;
        const ChoiceAnswer answer = ChooseFromList(console, request);
        EXPECT_TRUE(answer.ok) << console.said;
        EXPECT_EQ(answer.number, c.number) << c.answer;
    }
}

TEST(ChoosePortFromList, OptionsSwitchAPortThatDoesNotOpenIsRefused) {
    const std::vector<ListedPort> ports = {{"COM1", "/dev/ttyS0", true},
                                           {"COM9", "/ports/COM9", false}};
    struct Case {
        std::deque<std::string> answers;
        bool confirmed;
        int chosen;
        bool slow, restart;
    };
    const Case cases[] = {
        {{"1"}, true, 1, false, false},
        {{"s", "r", "s", "1"}, true, 1, false, true},
        {{"2", "7", "1"}, true, 1, false, false},  // does not open; not in the list
        {{""}, true, 0, false, false},             // Enter: "none"
        {{"0"}, true, 0, false, false},
        {{"s", "<end>"}, false, 0, true, false},  // the caller unticks on cancel
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.answers = c.answers;
        bool slow = false, restart = false;
        int chosen = -1;
        EXPECT_EQ(ChoosePortFromList(console, ports, slow, restart, chosen), c.confirmed)
            << console.said;
        if (c.confirmed) {
            EXPECT_EQ(chosen, c.chosen) << console.said;
        }
        EXPECT_EQ(slow, c.slow);
        EXPECT_EQ(restart, c.restart);
    }
    ScriptedConsole console;
    console.answers = {"2", "1"};
    bool slow = false, restart = false;
    int chosen = 0;
    ChoosePortFromList(console, ports, slow, restart, chosen);
    for (const char* line :
         {"  0  none", "  1  COM1  /dev/ttyS0", "  2  COM9  /ports/COM9  (does not open)",
          "COM9 does not open", "  s  Slow mode: off", "  r  Restart: off"})
        EXPECT_NE(console.said.find(line), std::string::npos) << line << "\n" << console.said;
}

}  // namespace
}  // namespace isp::cli
