// Child processes on Windows and their event streams: each child writes its
// events to the named pipe whose path it gets in its events setting (opened
// by the event file as any run opens ISP_EVENTS), and the events come back
// as the child's news, beside its output; its end comes after both.  A child
// that never opens the pipe ends all the same.  The children are this test
// program itself, started with ISP_TEST_CHILD naming what it does.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/child_processes.h"
#include "platform/clock.h"
#include "platform/event_file.h"

namespace isp::platform {
namespace {

// The child's side, run before the tests when ISP_TEST_CHILD is set.
int RunChild(const std::string& role) {
    std::printf("child %s\n", role.c_str());
    std::fflush(stdout);
    if (role == "silent") return 3;  // never opens its events pipe
    if (role == "late") ::Sleep(300);
    const char* path = std::getenv("ISP_TEST_EVENTS");
    std::string error;
    std::FILE* events = path ? OpenEventFile(path, error) : nullptr;
    if (!events) {
        std::printf("no events: %s\n", error.c_str());
        return 9;
    }
    std::fprintf(events, "{\"path\":\"%s\"}\n", path);
    std::fflush(events);
    // More than a pipe's buffer, while the output is written too.
    const int lines = role == "many" ? 4000 : 2;
    for (int i = 0; i < lines; ++i) {
        std::fprintf(events, "event %d of %s\n", i, role.c_str());
        std::fflush(events);
        if (role == "many") std::printf("output %d\n", i);
    }
    std::fclose(events);
    return 7;
}

const int gChild = [] {
    if (const char* role = std::getenv("ISP_TEST_CHILD")) std::exit(RunChild(role));
    return 0;
}();

std::string OwnPath() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string utf8(::WideCharToMultiByte(CP_UTF8, 0, path, n, nullptr, 0, nullptr, nullptr),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path, n, &utf8[0], static_cast<int>(utf8.size()), nullptr,
                          nullptr);
    return utf8;
}

struct Heard {
    std::string output;
    std::string events;
    bool ended = false;
    bool newsAfterEnd = false;
    int exitCode = -1;
};

// Every child's news until all have ended, or the bound.
std::map<int, Heard> Follow(ChildProcesses& children, uint32_t boundMs) {
    std::map<int, Heard> heard;
    const uint32_t start = TickCount();
    while (children.Running() > 0 && TickCount() - start < boundMs) {
        for (const ChildNews& item : children.Wait(1000)) {
            Heard& h = heard[item.child];
            h.newsAfterEnd = h.newsAfterEnd || h.ended;
            h.output += item.output;
            h.events += item.events;
            if (item.ended) {
                h.ended = true;
                h.exitCode = item.exitCode;
            }
        }
    }
    return heard;
}

int StartChild(ChildProcesses& children, const std::string& role, const std::string& events) {
    std::string failure;
    const int child = children.Start({OwnPath()}, {{"ISP_TEST_CHILD", role}}, events, failure);
    EXPECT_GE(child, 0) << failure;
    return child;
}

TEST(ChildEvents, EventsComeBackThroughANamedPipeOfTheChildsOwn) {
    auto children = OpenChildProcesses();
    const int a = StartChild(*children, "plain", "ISP_TEST_EVENTS");
    const int b = StartChild(*children, "late", "ISP_TEST_EVENTS");
    std::map<int, Heard> heard = Follow(*children, 60000);
    ASSERT_EQ(children->Running(), 0);
    for (int child : {a, b}) {
        const Heard& h = heard[child];
        const std::string role = child == a ? "plain" : "late";
        EXPECT_TRUE(h.ended);
        EXPECT_FALSE(h.newsAfterEnd);
        EXPECT_EQ(h.exitCode, 7) << h.output;
        EXPECT_NE(h.output.find("child " + role), std::string::npos) << h.output;
        EXPECT_NE(h.events.find("event 0 of " + role + "\nevent 1 of " + role + "\n"),
                  std::string::npos)
            << h.events;
        // A pipe of this machine, named by this process and the child.
        const std::string prefix =
            "{\"path\":\"\\\\.\\pipe\\isp-events-" + std::to_string(::GetCurrentProcessId()) + "-";
        EXPECT_EQ(h.events.rfind(prefix, 0), 0u) << h.events;
    }
    EXPECT_NE(heard[a].events, heard[b].events);
}

TEST(ChildEvents, ManyEventsAndOutputTogetherAllArrive) {
    auto children = OpenChildProcesses();
    const int child = StartChild(*children, "many", "ISP_TEST_EVENTS");
    std::map<int, Heard> heard = Follow(*children, 120000);
    const Heard& h = heard[child];
    ASSERT_TRUE(h.ended);
    EXPECT_EQ(h.exitCode, 7);
    EXPECT_NE(h.events.find("event 3999 of many\n"), std::string::npos);
    EXPECT_NE(h.output.find("output 3999"), std::string::npos);
}

TEST(ChildEvents, AChildThatNeverOpensThePipeStillEnds) {
    auto children = OpenChildProcesses();
    const int child = StartChild(*children, "silent", "ISP_TEST_EVENTS");
    const uint32_t start = TickCount();
    std::map<int, Heard> heard = Follow(*children, 60000);
    const Heard& h = heard[child];
    ASSERT_TRUE(h.ended) << "still running after " << TickCount() - start << " ms";
    EXPECT_EQ(h.exitCode, 3);
    EXPECT_EQ(h.events, "");
    EXPECT_EQ(h.output.rfind("child silent", 0), 0u) << h.output;
}

TEST(ChildEvents, WithoutAnEventsSettingNoPipe) {
    auto children = OpenChildProcesses();
    const int child = StartChild(*children, "plain", "");
    std::map<int, Heard> heard = Follow(*children, 60000);
    const Heard& h = heard[child];
    ASSERT_TRUE(h.ended);
    EXPECT_EQ(h.exitCode, 9);
    EXPECT_EQ(h.events, "");
}

// The event file of a run opens a named pipe its reader made and writes it
// whole lines; the C runtime's own append ("ab") is not relied on for pipes.
TEST(ChildEvents, TheEventFileWritesToANamedPipe) {
    const std::wstring name =
        L"\\\\.\\pipe\\isp-event-file-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                           PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << ::GetLastError();
    std::string error;
    std::string path(name.begin(), name.end());
    std::FILE* file = OpenEventFile(path, error);
    ASSERT_NE(file, nullptr) << error;
    std::fputs("{\"event\":\"start\"}\n", file);
    std::fflush(file);
    std::fclose(file);
    char buffer[64] = {};
    DWORD n = 0;
    EXPECT_TRUE(::ReadFile(server, buffer, sizeof buffer - 1, &n, nullptr)) << ::GetLastError();
    EXPECT_EQ(std::string(buffer, n), "{\"event\":\"start\"}\n");
    ::CloseHandle(server);
    // What the C runtime's append does with a pipe, for the record.
    const HANDLE again =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                           PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 4096, 0, nullptr);
    std::FILE* plain = _wfopen(name.c_str(), L"ab");
    const DWORD plainError = ::GetLastError();
    bool written = false;
    if (plain) {
        written = std::fputs("x\n", plain) >= 0 && std::fflush(plain) == 0;
        std::fclose(plain);
    }
    std::printf("_wfopen(pipe, \"ab\"): %s, error %lu, written %d\n", plain ? "opened" : "failed",
                plainError, written ? 1 : 0);
    ::CloseHandle(again);
}

TEST(ChildEvents, KillingAChildWaitingOnItsPipeEndsItsReaders) {
    auto children = OpenChildProcesses();
    std::string failure;
    // Killed while it sleeps before opening its pipe: the readers end too.
    ASSERT_GE(
        children->Start({OwnPath()}, {{"ISP_TEST_CHILD", "late"}}, "ISP_TEST_EVENTS", failure), 0)
        << failure;
    const uint32_t start = TickCount();
    children->KillAll();
    EXPECT_EQ(children->Running(), 0);
    EXPECT_LT(TickCount() - start, 10000u);
}

}  // namespace
}  // namespace isp::platform
