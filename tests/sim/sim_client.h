// A small client of the boot loader written for the tests: it frames and
// scrambles commands the way the devices expect and talks to isp-sim either
// in-process (virtual time) or over its pseudo-terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "device_model.h"
#include "isp/link_scrambler.h"
#include "line_settings.h"
#include "platform/bytes.h"

namespace isp::sim::test {

class Line {
  public:
    virtual ~Line() = default;
    virtual void Write(const Bytes& bytes) = 0;
    // One byte within timeoutMs (of the line's own time).
    virtual bool Read(uint8_t& byte, int timeoutMs) = 0;
    virtual void SetSpeed(uint32_t baud, char parity = 'N') = 0;
    // Lets time pass without reading.
    virtual void Pause(int ms) = 0;
};

// The device model on a virtual clock: waits cost no real time.
class ModelLine : public Line {
  public:
    explicit ModelLine(DeviceModel& model, uint32_t baud = 115200);
    void Write(const Bytes& bytes) override;
    bool Read(uint8_t& byte, int timeoutMs) override;
    void SetSpeed(uint32_t baud, char parity = 'N') override;
    void Pause(int ms) override;
    uint64_t NowUs() const { return now_; }

  private:
    void Collect();
    DeviceModel& model_;
    uint64_t now_ = 1000000;
    LineSettings tool_;
    std::deque<Emission> pending_;
    std::deque<uint8_t> rx_;
};

// The slave side of isp-sim's pseudo-terminal.
class PtyLine : public Line {
  public:
    explicit PtyLine(const std::string& path);
    ~PtyLine() override;
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const Bytes& bytes) override;
    bool Read(uint8_t& byte, int timeoutMs) override;
    // Closes and reopens the port at the new speed, as the tool does.
    void SetSpeed(uint32_t baud, char parity = 'N') override;
    void Pause(int ms) override;

  private:
    std::string path_;
    int fd_ = -1;
};

class Client {
  public:
    explicit Client(Line& line);

    // The frame of one command (and the key steps it takes).
    Bytes Frame(const Bytes& command);
    void Send(const Bytes& command) { line_.Write(Frame(command)); }
    // Sends and waits for one byte; true when it is "+".
    bool Exec(const Bytes& command, int timeoutMs = 1200);
    // Resynchronisation packets and a new key with C4; true on "+".
    bool Sync(uint32_t newKey);
    // Reads up to n bytes, each within timeoutMs.
    Bytes ReadBytes(std::size_t n, int timeoutMs = 1200);
    // Reads until nothing comes for timeoutMs.
    Bytes ReadAll(int timeoutMs = 200);
    // "Start ISP mode" and the 9-byte reply.
    Bytes Greet();

    LinkScrambler link;
    Line& line() { return line_; }

  private:
    Line& line_;
};

Bytes Hex(const std::string& spaced);

// A whole session: greeting, link, keys, erase, blank check, every block
// written, every block read back with "L".  Returns an empty text on success,
// else what failed.
std::string ProgramAndVerify(Client& client, ImageKind kind, const Bytes& image);

// An image of the kind with varied bytes, a few all-0xFF blocks, and (for
// the signed kinds) its signature table filled in.
Bytes SampleImage(ImageKind kind, uint32_t seed);

}  // namespace isp::sim::test
