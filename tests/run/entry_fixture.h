// ISP-mode entry on virtual time against a scripted device that answers with
// a delay, as firmware and boot loaders do (an answer put on the line at once
// would be swallowed by the drains that follow every send).  The line
// records every opening with its parity and every write with the speed,
// parity and time it went out at; the operator records every status word.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "link_fixture.h"
#include "protocol/hex_frame.h"
#include "run/run_context.h"
#include "run/run_steps.h"
#include "scripted_run_window.h"

namespace isp::test {

class EntryLine : public ScriptedDevice {
  public:
    struct Sent {
        Bytes bytes;
        uint32_t baud;  // 0 when the port was closed
        char parity;
        uint32_t at;  // virtual ms
    };
    explicit EntryLine(const uint32_t& clock) : clock_(clock) {}

    std::vector<Sent> sent;
    std::vector<char> parities;  // one per Open
    char parity = 'N';

    bool Open(uint16_t divisor, char p) override {
        parity = p;
        parities.push_back(p);
        return ScriptedDevice::Open(divisor, p);
    }
    void Write(const Bytes& data) override {
        Note(data);
        ScriptedDevice::Write(data);
    }
    void Queue(const Bytes& data) override {
        adding_ += data;
        ScriptedDevice::Queue(data);
    }
    void Flush() override {
        if (!adding_.empty()) Note(adding_);
        adding_.clear();
        ScriptedDevice::Flush();
    }

    std::vector<Bytes> Packets() const {
        std::vector<Bytes> p;
        for (const Sent& s : sent) p.push_back(s.bytes);
        return p;
    }
    std::vector<uint32_t> Bauds() const {
        std::vector<uint32_t> b;
        for (const Sent& s : sent) b.push_back(s.baud);
        return b;
    }

  private:
    void Note(const Bytes& data) { sent.push_back({data, open ? baud : 0, parity, clock_}); }
    const uint32_t& clock_;
    Bytes adding_;
};

class StatusOperator : public ScriptedOperator {
  public:
    std::vector<std::string> statuses;  // every SetStatus, in order
    void SetStatus(const std::string& text, int width) override {
        statuses.push_back(text);
        ScriptedOperator::SetStatus(text, width);
    }
};

struct EntryFixture {
    StatusOperator op;
    EntryLine device{op.now};
    LinkState linkState;
    PackageState package;
    PackageEnvironment env;
    SessionState session;
    RunState run;
    ScriptedRunWindow window{device};
    RunContext rc{op, device, linkState, package, env, session, run, window, std::string()};

    // The device's answer to a write (empty: none), put on the line
    // answerDelayMs later.
    std::function<Bytes(const ScriptedDevice::Exchange&)> answer;
    uint32_t answerDelayMs = 30;
    // Called on every pump, after the bytes that are due were fed.
    std::function<void()> onPump;

    explicit EntryFixture(uint8_t deviceCode, bool restart = false, bool unattended = false) {
        package.DeviceCode = deviceCode;
        package.ImageKind = ImageKind::Kind32K;
        rc.LoadedProgramChanged();
        device.SetChosenPort("COM1");
        session.SessionResult = 3;
        session.AutoMode = unattended;
        run.RestartMode = restart;
        op.pumpStepMs = 10;
        device.responder = [this](const ScriptedDevice::Exchange& e) {
            if (answer) {
                const Bytes reply = answer(e);
                if (!reply.empty()) FeedAt(op.now + answerDelayMs, reply);
            }
            return Bytes();
        };
        op.onPump = [this] {
            for (std::size_t i = 0; i < due_.size();) {
                if (due_[i].first <= op.now) {
                    device.Feed(device.hexFrames ? BuildIncomingHexFrame(due_[i].second)
                                                 : due_[i].second);
                    due_.erase(due_.begin() + static_cast<long>(i));
                } else {
                    ++i;
                }
            }
            if (onPump) onPump();
        };
    }

    // The device sends bytes at virtual time ms.
    void FeedAt(uint32_t ms, const Bytes& bytes) { due_.push_back({ms, bytes}); }
    // The device answers "?" to the write that equals packet.
    void PromptAfter(const Bytes& packet) {
        answer = [packet](const ScriptedDevice::Exchange& e) {
            return e.written == packet ? Bytes("?") : Bytes();
        };
    }
    // Stop is pressed once the clock reaches ms.
    void StopAt(uint32_t ms) {
        onPump = [this, ms] {
            if (op.now >= ms) linkState.RequestStop();
        };
    }

    StepEnd Enter() { return EnterIspMode(rc); }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        for (const auto& l : op.log) lines.push_back(l.text);
        return lines;
    }

  private:
    std::vector<std::pair<uint32_t, Bytes>> due_;
};

inline Bytes Code(const std::string& key) {
    return config::EntryCode(key);
}
inline const Bytes kFF2("\xFF\xFF", 2);

}  // namespace isp::test
