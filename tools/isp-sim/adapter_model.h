// A USB-serial adapter between the device and the tool, as FTDI chips
// behave: the bytes the device sends wait in the chip until 62 have come (a
// full USB packet) or the chip's latency timer ticks, once every latency
// period, when it hands over whatever it holds.  Stop-and-wait exchanges then
// wait up to one period for every answer.  The period is fixed, or read from
// a file whenever it is needed, so that a value the tool writes into a test's
// stand-in for the adapter's latency_timer attribute takes effect at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace isp::sim {

struct AdapterOptions {
    bool ftdi = false;       // --adapter ftdi: the adapter is modelled
    std::string periodFile;  // --adapter-latency FILE: the period in ms, read when needed
    uint32_t periodMs = 16;  // --adapter-latency MS, or the chips' default
};

// One of --adapter KIND and --adapter-latency FILE|MS; false with a message.
bool ParseAdapterOption(const std::string& option, const std::string& value,
                        AdapterOptions& adapter, std::string& error);

class AdapterModel {
  public:
    // The chip hands over at once when this many bytes wait.
    static constexpr std::size_t kPacketBytes = 62;

    explicit AdapterModel(const AdapterOptions& options);

    bool Active() const { return options_.ftdi; }
    // A byte from the device reached the chip at atUs.
    void Arrive(uint64_t atUs);
    // The bytes held now.
    std::size_t Held() const { return held_.size(); }
    // When the chip hands over next; UINT64_MAX when it holds nothing.
    uint64_t NextHandOver();
    // How many of the held bytes, oldest first, the chip has handed over by
    // now; the time it held them back is counted.
    std::size_t HandOver(uint64_t now);

    // The time the tool waited on the chip: for every hand-over, from the
    // arrival of its first byte to the hand-over.
    uint64_t HeldUs() const { return heldUs_; }
    uint64_t HandOvers() const { return handOvers_; }
    // The latency period now, in ms (1 to 255).
    uint32_t PeriodMs();

  private:
    // The first tick at or after t.
    uint64_t TickAtOrAfter(uint64_t t);

    AdapterOptions options_;
    uint32_t lastGoodMs_;
    std::deque<uint64_t> held_;  // arrival times, oldest first
    uint64_t lastTickUs_ = 0;
    uint64_t heldUs_ = 0;
    uint64_t handOvers_ = 0;
};

}  // namespace isp::sim
