// Child processes on Windows: CreateProcess with one pipe for standard
// output and standard error, every child in a job object that kills its
// processes when the station's handle to it closes, however the station
// ends.  A child's event stream comes back through a named pipe of its own
// (\\.\pipe\isp-events-PID-N, inbound, one instance, local clients of this
// user only) whose path the child gets as its events setting.  Pipes cannot
// be waited on together, so one thread per pipe reads it into a queue and
// signals an event; the station sleeps on that event and the stop handle.
// A child's end is reported once both its pipes are drained.
#include "platform/child_processes.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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

// A security descriptor whose only entry gives this process's user full
// access: the events pipe is not for anybody else, not even to read.
class OwnUserOnly {
  public:
    OwnUserOnly() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool known =
            size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        ::CloseHandle(token);
        if (!known) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        ACL* acl = reinterpret_cast<ACL*>(acl_.data());
        ok_ = ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
              ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
              ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
              ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    }
    // nullptr when the user could not be named: no pipe then.
    SECURITY_ATTRIBUTES* Attributes() { return ok_ ? &attributes_ : nullptr; }

  private:
    std::vector<char> user_;
    std::vector<char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ok_ = false;
};

// The server end of a child's events pipe, made before the child starts so
// that its open finds it.  The name is unique in this machine: this
// process's id and a number no other pipe of this process had.
HANDLE CreateEventsPipe(SECURITY_ATTRIBUTES* access, std::wstring& name, DWORD& error) {
    static std::atomic<unsigned> next{0};
    name = L"\\\\.\\pipe\\isp-events-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(next.fetch_add(1));
    if (!access) {
        error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE pipe = ::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536,
        0, access);
    error = ::GetLastError();
    return pipe;
}

// One overlapped operation on the events pipe carried to its end; false
// when it failed (the pipe broken: the child closed it or ended).
bool Complete(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD& n) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return false;
    return ::GetOverlappedResult(pipe, &overlapped, &n, TRUE) != 0;
}

struct Child {
    HANDLE process = nullptr;
    bool running = true;          // not yet reported ended
    std::atomic<int> readers{0};  // its pipes not yet drained
    std::thread reader;
    std::thread eventsReader;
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
              const std::string& eventsSetting, std::string& failure) override {
        if (arguments.empty() || !job_ || !news_) {
            failure = "no program";
            return -1;
        }
        std::vector<std::pair<std::string, std::string>> all = settings;
        HANDLE events = INVALID_HANDLE_VALUE;
        if (!eventsSetting.empty()) {
            std::wstring name;
            DWORD error = 0;
            events = CreateEventsPipe(access_.Attributes(), name, error);
            if (events == INVALID_HANDLE_VALUE) {
                failure = "no events pipe: " + ErrorText(error);
                return -1;
            }
            all.emplace_back(eventsSetting, Utf8Of(name));
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            failure = ErrorText(::GetLastError());
            if (events != INVALID_HANDLE_VALUE) ::CloseHandle(events);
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
        std::wstring environment = EnvironmentBlock(all);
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
            if (events != INVALID_HANDLE_VALUE) ::CloseHandle(events);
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
        child.readers = events == INVALID_HANDLE_VALUE ? 1 : 2;
        child.reader = std::thread([this, number, readEnd, &child] {
            char buffer[65536];
            DWORD n = 0;
            while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
                Post({number, std::string(buffer, n), std::string(), false, -1});
            ::CloseHandle(readEnd);
            Drained(number, child);
        });
        if (events != INVALID_HANDLE_VALUE)
            child.eventsReader = std::thread([this, number, events, &child] {
                ReadEvents(number, events, child.process);
                ::CloseHandle(events);
                Drained(number, child);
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
            if (child->eventsReader.joinable()) child->eventsReader.join();
            if (child->process) ::CloseHandle(child->process);
            child->process = nullptr;
            child->running = false;
        }
        Take();
    }

  private:
    // The events pipe until the child closes it: first its connection, which
    // a child that never opens the pipe (it failed early, or could not open
    // it) never makes, so the wait for it ends with the child too.
    void ReadEvents(int number, HANDLE pipe, HANDLE process) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!overlapped.hEvent) return;
        DWORD n = 0;
        bool connected = ::ConnectNamedPipe(pipe, &overlapped) != 0;
        const DWORD error = ::GetLastError();
        if (!connected && error == ERROR_IO_PENDING) {
            HANDLE both[2] = {overlapped.hEvent, process};
            if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0)
                ::CancelIoEx(pipe, &overlapped);
            // Connected after all when the child opened it just before ending.
            connected = ::GetOverlappedResult(pipe, &overlapped, &n, TRUE) != 0;
        } else if (!connected) {
            // Opened already (and maybe closed again): what it wrote is there.
            connected = error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
        }
        char buffer[65536];
        while (connected) {
            ::ResetEvent(overlapped.hEvent);
            const BOOL started = ::ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped);
            if (!Complete(pipe, overlapped, started, n)) break;
            if (n > 0) Post({number, std::string(), std::string(buffer, n), false, -1});
        }
        ::CloseHandle(overlapped.hEvent);
    }

    // One of a child's pipes is drained; after the last, the child's end.
    void Drained(int number, Child& child) {
        if (child.readers.fetch_sub(1) != 1) return;
        ::WaitForSingleObject(child.process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(child.process, &code);
        Post({number, std::string(), std::string(), true, static_cast<int>(code)});
    }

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

    OwnUserOnly access_;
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
