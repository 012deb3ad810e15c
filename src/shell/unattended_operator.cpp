/*
 * Answers questions and choices itself while the unattended flag is true and writes them to the
 * log; otherwise the inner operator gets them unchanged.
 */
#include "shell/unattended_operator.h"

namespace isp {

std::string OneLine(const std::string& text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // "a\r\n\nb" becomes "a b"; breaks before the first character add nothing.
            if (!blank && !line.empty()) line += ' ';
            blank = true;
            continue;
        }
        blank = false;
        line += c;
    }
    return line;
}

bool UnattendedOperator::AskOperator(const std::string& text, bool informationOnly) {
    if (!unattended_) return inner_.AskOperator(text, informationOnly);
    inner_.AddLine(OneLine(text));
    if (!informationOnly) inner_.SetStatus("No (unattended)", 0);
    return false;
}

ChoiceAnswer UnattendedOperator::Choose(const ChoiceRequest& request) {
    if (!unattended_) return inner_.Choose(request);
    inner_.AddLine(request.caption);
    inner_.SetStatus("cancelled (unattended)", 0);
    // A default answer stands for a cancelled dialog.
    return ChoiceAnswer{};
}

}  // namespace isp
