// A console for in-process tests: answers from a script, stop keys counted
// in by the test, and everything said kept.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"

namespace isp::cli::test {

class ScriptedConsole : public Console {
  public:
    // An answer "<end>" is the end of input, "<stop>" a stop key.
    std::deque<std::string> answers;
    std::string said;  // every text and prompt, in order
    int prompts = 0;
    int stopSignals = 0;
    int endRequests = 0;  // of the stop signals, the system ending the process
    bool interactive = true;
    bool quiet = false;
    std::vector<int> waits;  // the timeout of every WaitInput, in order
    int keysDuringWait = 0;  // stop keys that come during the next wait

    bool Interactive() const override { return interactive; }
    void Say(const std::string& text) override { said += text + "\n"; }
    Answer Ask(const std::string& prompt, std::string& line) override {
        said += prompt + "\n";
        ++prompts;
        line.clear();
        if (answers.empty()) return Answer::End;
        const std::string next = answers.front();
        answers.pop_front();
        if (next == "<end>") return Answer::End;
        if (next == "<stop>") {
            ++stopSignals;
            return Answer::Interrupted;
        }
        line = next;
        return Answer::Line;
    }
    int TakeStopSignals() override {
        const int n = stopSignals;
        stopSignals = 0;
        return n;
    }
    int TakeEndRequests() override {
        const int n = endRequests;
        endRequests = 0;
        return n;
    }
    void SetQuiet(bool on) override { quiet = on; }
    // Never sleeps: records the wait, and a stop key scripted for it comes.
    void WaitInput(int, int timeoutMs) override {
        waits.push_back(timeoutMs);
        stopSignals += keysDuringWait;
        keysDuringWait = 0;
    }
};

}  // namespace isp::cli::test
