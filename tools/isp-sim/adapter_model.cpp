/*
 * Works out when a buffering adapter would pass bytes on, in microseconds of the caller's clock.
 * Arrive queues arrival times, NextHandOver tells the earliest time something is due, and HandOver
 * releases what is due by now, so the caller has to add bytes in time order. The grid of ticks is
 * anchored at the last tick that released bytes.
 */
#include "adapter_model.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace isp::sim {

namespace {

constexpr uint32_t kLongestPeriodMs = 255;  // the chips' timer is one byte

// A period in ms, 1 to 255, from text such as "16" or "16\n".
bool ParsePeriod(const std::string& text, uint32_t& ms) {
    // At most three digits, so the conversion cannot overflow; "0" and "256" pass here and fail
    // the range test.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 3)
        return false;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (v < 1 || v > kLongestPeriodMs) return false;
    ms = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

bool ParseAdapterOption(const std::string& option, const std::string& value,
                        AdapterOptions& adapter, std::string& error) {
    if (option == "--adapter") {
        if (value != "ftdi") {
            error = "--adapter takes ftdi";
            return false;
        }
        adapter.ftdi = true;
        return true;
    }
    // --adapter-latency: a number is the period, anything else a file.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
        if (!ParsePeriod(value, adapter.periodMs)) {
            error = "--adapter-latency takes 1 to 255 (ms) or a file";
            return false;
        }
        // Clears a file given earlier, since PeriodMs prefers a file to the number.
        adapter.periodFile.clear();
        return true;
    }
    if (value.empty()) {
        error = "--adapter-latency takes 1 to 255 (ms) or a file";
        return false;
    }
    adapter.periodFile = value;
    return true;
}

AdapterModel::AdapterModel(const AdapterOptions& options)
    : options_(options), lastGoodMs_(options.periodMs) {}

uint32_t AdapterModel::PeriodMs() {
    if (options_.periodFile.empty()) return options_.periodMs;
    // A file being rewritten may read empty for a moment: the last good
    // value holds until a good one is read again.
    std::ifstream in(options_.periodFile);
    std::string text;
    uint32_t ms = 0;
    if (in && std::getline(in, text) && ParsePeriod(text, ms)) lastGoodMs_ = ms;
    return lastGoodMs_;
}

uint64_t AdapterModel::TickAtOrAfter(uint64_t t) {
    const uint64_t period = uint64_t{PeriodMs()} * 1000;
    // The last tick has been used up, so a byte arriving at that very moment waits for the next.
    if (t <= lastTickUs_) return lastTickUs_ + period;
    // Rounds up to whole periods: with 16000 us, the last tick at 0 and t = 20000, (20000 + 15999)
    // / 16000 = 2, so the tick is at 32000.
    const uint64_t ticks = (t - lastTickUs_ + period - 1) / period;
    return lastTickUs_ + ticks * period;
}

void AdapterModel::Arrive(uint64_t atUs) {
    held_.push_back(atUs);
}

uint64_t AdapterModel::NextHandOver() {
    if (held_.empty()) return std::numeric_limits<uint64_t>::max();
    const uint64_t tick = TickAtOrAfter(held_.front());
    if (held_.size() >= kPacketBytes) return std::min(tick, held_[kPacketBytes - 1]);
    return tick;
}

std::size_t AdapterModel::HandOver(uint64_t now) {
    std::size_t count = 0;
    while (!held_.empty()) {
        const uint64_t tick = TickAtOrAfter(held_.front());
        std::size_t n = 0;
        uint64_t at = 0;
        if (held_.size() >= kPacketBytes && held_[kPacketBytes - 1] < tick) {
            n = kPacketBytes;  // a full packet goes before the tick
            at = held_[kPacketBytes - 1];
        } else {
            while (n < held_.size() && held_[n] <= tick) ++n;
            at = tick;
        }
        // Nothing of this group has been taken yet, so bytes due later stay queued for the next
        // call.
        if (at > now) break;
        // A full packet leaves the tick grid as it is; only a tick moves it.
        if (at == tick) lastTickUs_ = tick;
        heldUs_ += at - held_.front();
        ++handOvers_;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
        count += n;
    }
    return count;
}

}  // namespace isp::sim
