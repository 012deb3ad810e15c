// The window's message boxes: information (OK) and Yes/No questions, modal
// over the main window, under its title.  Texts are the operator's Latin-1.
#pragma once

#include <windows.h>

#include <string>

namespace isp::win32app {

// Shows the box and waits for the answer: an information box returns false,
// a question true exactly for Yes.
bool AskQuestion(HWND owner, const std::string& title, const std::string& text,
                 bool informationOnly);

}  // namespace isp::win32app
