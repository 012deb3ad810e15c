// Serves the emulated device on a pseudo-terminal: the tool opens the slave
// side (through the link PATH) like a serial port; the server reads the line
// settings the tool made, garbles bytes sent at another speed, and with wire
// pacing lets every byte take the time it takes on a real line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "adapter_model.h"
#include "device_model.h"
#include "sim_options.h"
#include "trace_log.h"

namespace isp::sim {

// Control bytes written to the control descriptor (signal handlers, tests).
constexpr char kControlStop = 'T';
constexpr char kControlPowerCycle = 'P';
constexpr char kControlService = 'S';

class PtyServer {
  public:
    PtyServer(DeviceModel& model, const SimOptions& options);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo-terminal and makes the link; false with a message.
    bool Open(std::string& error);
    // Serves until kControlStop arrives on controlFd.
    void Serve(int controlFd);
    // Removes the link.
    void Close();

    const std::string& SlavePath() const { return slavePath_; }

    // What crossed the line: bytes each way and the time they took on it,
    // ten bit times each at the speed they were sent with.
    struct LineStats {
        uint64_t rxBytes = 0, rxWireUs = 0;  // from the tool
        uint64_t txBytes = 0, txWireUs = 0;  // to the tool
    };
    const LineStats& Stats() const { return stats_; }
    // The USB-serial adapter between device and tool (--adapter), if modelled.
    const AdapterModel& Adapter() const { return adapter_; }

  private:
    struct Pending {
        uint8_t byte;
        uint32_t baud;
        char parity;
        uint64_t atUs;
    };
    uint64_t Now() const;
    void TakeModelOutput();
    void WriteDue(uint64_t now);
    // --adapter: bytes reach the chip as the line carries them and go to the
    // tool when the chip hands them over.
    void WriteThroughAdapter(uint64_t now);
    // Writes the first count bytes of out_ (all of one speed) in one write.
    enum class ChunkEnd { Written, Partly, Lost, Full };
    ChunkEnd WriteChunk(std::size_t count, uint64_t now, std::size_t& gone);
    void ReadInput(uint64_t now);
    void DeliverDue(uint64_t now);
    void TraceNotes(uint64_t now);

    DeviceModel& model_;
    const SimOptions& options_;
    TraceLog trace_;
    int master_ = -1;
    std::string slavePath_;
    bool linked_ = false;
    bool slaveOpen_ = false;
    uint64_t startUs_ = 0;

    std::deque<Pending> out_;  // bytes to the tool, each with its earliest time
    uint64_t lastOutUs_ = 0;
    bool writeBlocked_ = false;  // the last write found the pty full
    struct Incoming {
        uint8_t byte;
        LineSettings tool;
        uint64_t atUs;
    };
    std::deque<Incoming> in_;  // wire pacing: bytes still travelling to the device
    uint64_t lastInUs_ = 0;
    uint32_t sampledBaud_ = 0;
    LineStats stats_;  // the tool's speed at the last look before input came
    AdapterModel adapter_;
    std::size_t atChip_ = 0;    // --adapter: front bytes of out_ that reached the chip
    std::size_t released_ = 0;  // of those, the ones it handed over
};

}  // namespace isp::sim
