#include "win32_app/win32_fonts.h"

namespace isp::win32app {

namespace {

HFONT CreateFace(int height, const wchar_t* face, DWORD pitchAndFamily) {
    return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily,
                         face);
}

// The font mapper may hand out a proportional face for a name it does not
// know; the grid of the log needs one width for all characters.
HFONT CreateFixed(int height, const wchar_t* face) {
    HFONT font = CreateFace(height, face, FIXED_PITCH | FF_MODERN);
    if (font && IsFixedPitch(font)) return font;
    if (font) ::DeleteObject(font);
    return CreateFace(height, nullptr, FIXED_PITCH | FF_MODERN);
}

// Runs `use` with the font selected into a screen-compatible memory DC.
template <typename Use>
void WithFont(HFONT font, Use use) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = ::SelectObject(dc, font);
    use(dc);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
}

}  // namespace

HFONT CreateCourierNewPixels(int pixels) {
    return CreateFixed(-pixels, L"Courier New");
}

HFONT CreateCourierNewPoints(int points, int dpi) {
    if (dpi <= 0) {
        HDC screen = ::GetDC(nullptr);
        dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ::ReleaseDC(nullptr, screen);
    }
    return CreateFixed(-::MulDiv(points, dpi, 72), L"Courier New");
}

HFONT CreateWindowFont(int dpi) {
    return CreateFace(-::MulDiv(11, dpi, 96), L"MS Sans Serif", DEFAULT_PITCH | FF_SWISS);
}

std::wstring FontFaceName(HFONT font) {
    std::wstring name;
    WithFont(font, [&](HDC dc) {
        wchar_t face[LF_FACESIZE] = {};
        if (::GetTextFaceW(dc, LF_FACESIZE, face) > 0) name = face;
    });
    return name;
}

bool IsFixedPitch(HFONT font) {
    bool fixed = false;
    WithFont(font, [&](HDC dc) {
        TEXTMETRICW metrics{};
        // TMPF_FIXED_PITCH set means a variable pitch (the bit's name says
        // the opposite of its meaning).
        if (::GetTextMetricsW(dc, &metrics))
            fixed = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    });
    return fixed;
}

std::wstring WideOfLatin1(const std::string& text) {
    std::wstring wide(text.size(), L' ');
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

}  // namespace isp::win32app
