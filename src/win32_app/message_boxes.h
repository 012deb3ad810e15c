// The window's message boxes: information (OK) and Yes/No questions, modal
// over the main window, under its title.  Texts are the operator's Latin-1.
// ESC and the close box answer a question with No and close an information
// box as OK does (a plain Yes/No box of Windows ignores ESC and offers no
// close box).
#pragma once

#include <windows.h>

#include <string>

namespace isp::win32app {

// Shows the box and waits for the answer: IDOK for an information box,
// IDYES or IDNO for a question.
int ShowMessageBox(HWND owner, const std::string& title, const std::string& text,
                   bool informationOnly);

// The same as the run asks it: an information box returns false, a question
// true exactly for Yes.
bool AskQuestion(HWND owner, const std::string& title, const std::string& text,
                 bool informationOnly);

}  // namespace isp::win32app
