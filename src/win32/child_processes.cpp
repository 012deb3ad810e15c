// Child processes on Windows: CreateProcess with one pipe for standard
// output and standard error, every child in a job object that kills its
// processes when the station's handle to it closes, however the station
// ends.  Anonymous pipes cannot be waited on together, so one thread per
// child reads its pipe into a queue and signals an event; the station
// sleeps on that event and the stop handle.
#include "platform/child_processes.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/stop_signals.h"
#include "win32/handle_int.h"
#include "win32/text_utf16.h"

namespace isp::platform {

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// This process's environment with the settings put in.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& settings) {
    std::wstring block;
    wchar_t* own = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = own; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        bool replaced = false;
        for (const auto& [name, value] : settings) {
            const std::wstring wide = Utf16Of(name) + L"=";
            replaced = replaced || _wcsnicmp(text.c_str(), wide.c_str(), wide.size()) == 0;
        }
        if (!replaced) block += text + L'\0';
    }
    if (own) ::FreeEnvironmentStringsW(own);
    for (const auto& [name, value] : settings) block += Utf16Of(name + "=" + value) + L'\0';
    return block + L'\0';
}

struct Child {
    HANDLE process = nullptr;
    bool running = true;  // not yet reported ended
    std::thread reader;
};

class Win32ChildProcesses final : public ChildProcesses {
  public:
    Win32ChildProcesses() {
        job_ = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job_)
            ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
        news_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    ~Win32ChildProcesses() override {
        KillAll();
        if (job_) ::CloseHandle(job_);
        if (news_) ::CloseHandle(news_);
    }

    int Start(const std::vector<std::string>& arguments,
              const std::vector<std::pair<std::string, std::string>>& settings,
              const std::string& /*eventsSetting*/, std::string& failure) override {
        if (arguments.empty() || !job_ || !news_) {
            failure = "no program";
            return -1;
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            failure = ErrorText(::GetLastError());
            return -1;
        }
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        std::wstring commandLine;
        for (const std::string& a : arguments)
            commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Utf16Of(a));
        std::wstring environment = EnvironmentBlock(settings);
        PROCESS_INFORMATION info{};
        // The station's console and process group: the console itself gives
        // Ctrl+C, Ctrl+Break and its closing to every child (see InterruptAll).
        const BOOL started =
            ::CreateProcessW(Utf16Of(arguments[0]).c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, &environment[0],
                             nullptr, &startup, &info);
        const DWORD error = ::GetLastError();
        ::CloseHandle(writeEnd);
        if (nothing != INVALID_HANDLE_VALUE) ::CloseHandle(nothing);
        if (!started) {
            ::CloseHandle(readEnd);
            failure = ErrorText(error);
            return -1;
        }
        ::AssignProcessToJobObject(job_, info.hProcess);
        ::ResumeThread(info.hThread);
        ::CloseHandle(info.hThread);

        const int number = static_cast<int>(children_.size());
        children_.push_back(std::make_unique<Child>());
        Child& child = *children_.back();
        child.process = info.hProcess;
        child.reader = std::thread([this, number, readEnd, process = info.hProcess] {
            char buffer[65536];
            DWORD n = 0;
            while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
                Post({number, std::string(buffer, n), std::string(), false, -1});
            ::CloseHandle(readEnd);
            ::WaitForSingleObject(process, INFINITE);
            DWORD code = 0;
            ::GetExitCodeProcess(process, &code);
            Post({number, std::string(), std::string(), true, static_cast<int>(code)});
        });
        return number;
    }

    std::vector<ChildNews> Wait(int timeoutMs) override {
        std::vector<ChildNews> news = Take();
        if (!news.empty() || StopSignalPending()) return news;
        HANDLE handles[2] = {news_, HandleOf(StopHandle())};
        const DWORD count = StopHandle() >= 0 ? 2 : 1;
        ::WaitForMultipleObjects(count, handles, FALSE,
                                 timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return Take();
    }

    int Running() const override {
        int count = 0;
        for (const auto& child : children_) count += child->running ? 1 : 0;
        return count;
    }

    // The console has already given the stop to every child that shares it;
    // passing it on again would count twice (and abandon a device's write).
    void InterruptAll() override {}

    void KillAll() override {
        for (auto& child : children_) {
            if (child->process) ::TerminateProcess(child->process, 1);
            if (child->reader.joinable()) child->reader.join();
            if (child->process) ::CloseHandle(child->process);
            child->process = nullptr;
            child->running = false;
        }
        Take();
    }

  private:
    void Post(ChildNews item) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(item));
        ::SetEvent(news_);
    }

    std::vector<ChildNews> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ChildNews> news(queue_.begin(), queue_.end());
        queue_.clear();
        ::ResetEvent(news_);
        for (const ChildNews& item : news)
            if (item.ended) children_[item.child]->running = false;
        return news;
    }

    HANDLE job_ = nullptr;
    HANDLE news_ = nullptr;  // set while the queue holds news
    std::mutex mutex_;
    std::deque<ChildNews> queue_;
    std::vector<std::unique_ptr<Child>> children_;
};

}  // namespace

std::unique_ptr<ChildProcesses> OpenChildProcesses() {
    return std::make_unique<Win32ChildProcesses>();
}

}  // namespace isp::platform
