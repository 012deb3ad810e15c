// The application manifest as Windows finds it in the built programs: the
// resource of type RT_MANIFEST, number 1, read back from each .exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The manifest of the program of that name beside this test program; empty
// when it has none.
std::string ManifestOf(const std::wstring& name) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + name;
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return "(not loaded)";
    std::string text;
    if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        HGLOBAL loaded = ::LoadResource(module, found);
        const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
        if (bytes) text.assign(bytes, ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return text;
}

TEST(ApplicationManifest, BothProgramsDeclareThemedControlsNoElevationDpiAwarenessAndUtf8) {
    for (const char* program : {ISP_WINDOW_PROGRAM, ISP_CONSOLE_PROGRAM}) {
        const std::string name(program);
        const std::string manifest = ManifestOf(std::wstring(name.begin(), name.end()));
        for (const char* part :
             {"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
              ">UTF-8</activeCodePage>", ">PerMonitorV2</dpiAwareness>", ">true</dpiAware>"}) {
            EXPECT_NE(manifest.find(part), std::string::npos)
                << "no " << part << " in the manifest of " << name << ":\n"
                << manifest;
        }
    }
}

}  // namespace
