/*
 * Puts each question to the operator through the console and turns the typed line into a bool, a
 * ChoiceAnswer or a port number. The yes/no question and the two lists loop until an answer fits,
 * and an Ask that brings no line ends them as a refusal. Typed text is trimmed and upper-cased
 * before it is compared, so blanks around it and its case do not matter. Nothing is kept between
 * calls: the port list writes its options and its choice straight into the caller's variables.
 */
#include "console_app/prompts.h"

#include <algorithm>

#include "platform/bytes.h"
#include "platform/terminal_text.h"

namespace isp::cli {

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank text has no first character to keep, and substr from npos would throw.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool AskYesNo(Console& console, const std::string& question) {
    // The run's question, its control bytes (if any) shown as '?'.
    const std::string shown = TerminalSafe(question);
    for (;;) {
        std::string line;
        // Leaving on everything but a line keeps the loop from spinning once the input has ended.
        if (console.Ask(shown + " [y/N] ", line) != Console::Answer::Line) return false;
        const std::string answer = UpperCopy(Trimmed(line));
        if (answer == "Y" || answer == "YES") return true;
        if (answer.empty() || answer == "N" || answer == "NO") return false;
        console.Say("Please answer y or n.");
    }
}

void ShowInformation(Console& console, const std::string& text) {
    console.Say(TerminalSafe(text));
    std::string line;
    // The outcome is dropped on purpose: a line, end of input or a stop key all go on.
    console.Ask("Press Enter to go on. ", line);
}

std::vector<ChoiceEntry> ShownEntries(const ChoiceRequest& request) {
    std::vector<ChoiceEntry> entries = request.entries;
    if (request.dialog == ChoiceDialogKind::Choice) {
        // Only the copy is sorted, so positions here can differ from those in request.entries: of
        // "B", "A" the entry at 0 moves to 1.
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const ChoiceEntry& a, const ChoiceEntry& b) { return a.text < b.text; });
    }
    return entries;
}

std::string WithoutAccelerators(const std::string& caption) {
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // The character after a mark is copied unseen, so "&&" gives one "&"; a mark at the very
        // end stays as text.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

ChoiceAnswer ChooseFromList(Console& console, const ChoiceRequest& request) {
    const std::vector<ChoiceEntry> entries = ShownEntries(request);
    const bool byText = request.dialog == ChoiceDialogKind::CardAddress;
    // The key the operator types for entry i.
    auto key = [&](std::size_t i) { return byText ? entries[i].text : std::to_string(i + 1); };
    // The entry selected at start, where it is in the shown list.
    int preset = -1;
    // selectedIndex counts in the request's order, so the entry is looked up there and then found
    // again by text and number in the shown order.
    if (request.selectedIndex >= 0 &&
        static_cast<std::size_t>(request.selectedIndex) < request.entries.size()) {
        const ChoiceEntry& selected = request.entries[request.selectedIndex];
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == selected.text && entries[i].number == selected.number)
                preset = static_cast<int>(i);
    }

    // The entries are the programs' header texts and the caption and the
    // information may name them: all of it goes out through TerminalSafe.
    console.Say(TerminalSafe(WithoutAccelerators(request.caption)));
    if (!request.info.empty() && request.dialog == ChoiceDialogKind::Choice)
        console.Say(TerminalSafe(request.info));
    std::string prompt;
    if (byText) {
        std::string keys;
        for (std::size_t i = 0; i < entries.size(); ++i) keys += (i ? ", " : "") + key(i);
        prompt = keys;
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::string number = key(i);
            // Right-aligns to three columns: "7" gets two blanks, "12" one. The size test keeps
            // the unsigned subtraction from wrapping.
            console.Say(std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number +
                        "  " + TerminalSafe(entries[i].text));
        }
        prompt = entries.empty() ? "nothing to choose" : "1-" + std::to_string(entries.size());
    }
    if (preset >= 0) prompt += "; Enter: " + key(preset);
    prompt = TerminalSafe(WithoutAccelerators(request.caption) + " (" + prompt + "): ");

    for (;;) {
        std::string line;
        if (console.Ask(prompt, line) != Console::Answer::Line) return ChoiceAnswer{};
        const std::string answer = UpperCopy(Trimmed(line));
        // With no preset an empty answer leaves chosen at -1, and the prompt comes again without a
        // message.
        int chosen = answer.empty() ? preset : -1;
        // Keys are compared whole, so "01" does not pick entry 1; the first match ends the search.
        for (std::size_t i = 0; i < entries.size() && chosen < 0 && !answer.empty(); ++i)
            if (UpperCopy(key(i)) == answer) chosen = static_cast<int>(i);
        if (chosen >= 0) {
            ChoiceAnswer result;
            result.ok = true;
            result.hasSelection = true;
            // The caller gets the entry's own number, not its place in the list: typing 2 returns
            // entries[1].number.
            result.number = entries[chosen].number;
            return result;
        }
        if (!answer.empty()) console.Say(Trimmed(line) + " is not in the list.");
    }
}

// The switches act on the caller's variables at once, so they stay changed when the dialog is
// cancelled later; ConsoleRunHost::PortDialogCancelled sets both back to false.
bool ChoosePortFromList(Console& console, const std::vector<ListedPort>& ports, bool& slowMode,
                        bool& restart, int& chosen) {
    const int count = static_cast<int>(ports.size());
    chosen = 0;
    bool showList = true;
    for (;;) {
        // The list is printed once; after a switch or a refused answer only the prompt returns.
        if (showList) {
            console.Say("Choose port");
            console.Say("  0  none");
            for (int i = 0; i < count; ++i) {
                const ListedPort& port = ports[i];
                std::string number = std::to_string(i + 1);
                std::string text = std::string(3 - std::min<std::size_t>(3, number.size()), ' ') +
                                   number + "  " + port.name;
                if (!port.path.empty() && port.path != port.name) text += "  " + port.path;
                if (!port.available) text += "  (does not open)";
                console.Say(text);
            }
            console.Say(std::string("  s  Slow mode: ") + (slowMode ? "on" : "off"));
            console.Say(std::string("  r  Restart: ") + (restart ? "on" : "off"));
            showList = false;
        }
        std::string prompt = "Port (0";
        if (count > 0) prompt += "-" + std::to_string(count);
        prompt += ", s or r to switch; Enter: ";
        prompt += chosen == 0 ? std::string("none") : ports[chosen - 1].name;
        prompt += "): ";
        std::string line;
        if (console.Ask(prompt, line) != Console::Answer::Line) return false;
        const std::string answer = UpperCopy(Trimmed(line));
        if (answer.empty()) return true;
        if (answer == "S" || answer == "R") {
            bool& option = answer == "S" ? slowMode : restart;
            option = !option;
            console.Say(std::string(answer == "S" ? "Slow mode" : "Restart") +
                        (option ? " on" : " off"));
            continue;
        }
        // Stays -1 for anything that is not a plain number of at most four digits. The limit keeps
        // stoi within range: "0007" is port 7, "00007" is refused.
        int number = -1;
        if (answer.find_first_not_of("0123456789") == std::string::npos && answer.size() < 5)
            number = std::stoi(answer);
        if (number < 0 || number > count) {
            console.Say(Trimmed(line) + " is not in the list.");
            continue;
        }
        // 0 means none and has no element in ports, so it must skip this test.
        if (number > 0 && !ports[number - 1].available) {
            console.Say(ports[number - 1].name + " does not open; choose another port.");
            continue;
        }
        chosen = number;
        return true;
    }
}

}  // namespace isp::cli
