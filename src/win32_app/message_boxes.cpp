#include "win32_app/message_boxes.h"

#include "win32_app/win32_fonts.h"

namespace isp::win32app {

bool AskQuestion(HWND owner, const std::string& title, const std::string& text,
                 bool informationOnly) {
    const std::wstring caption = WideOfLatin1(title);
    const std::wstring body = WideOfLatin1(text);
    // Modal to the whole task when there is no owner, so nothing else takes
    // input while the operator reads it.
    const UINT modality = owner ? MB_APPLMODAL : MB_TASKMODAL;
    if (informationOnly) {
        ::MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION | modality);
        return false;
    }
    return ::MessageBoxW(owner, body.c_str(), caption.c_str(),
                         MB_YESNO | MB_ICONQUESTION | modality) == IDYES;
}

}  // namespace isp::win32app
