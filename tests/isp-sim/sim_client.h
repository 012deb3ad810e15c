// A small client of the boot loader written for the tests: it frames and
// scrambles commands the way the devices expect and talks to isp-sim either
// in-process (virtual time) or over its pseudo-terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "device_model.h"
#include "line_settings.h"
#include "platform/bytes.h"
#include "protocol/link_scrambler.h"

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
    // Reads until "?" (other bytes are passed over, as the tool does); false
    // when none came within timeoutMs of a byte.
    bool AwaitPrompt(int timeoutMs = 1500);

    LinkScrambler link;
    Line& line() { return line_; }

  private:
    Line& line_;
};

Bytes Hex(const std::string& spaced);

// The steps of a programming run as the tool sends them, for a program of
// one kind.  Each returns an empty text on success, else what failed.

// The timing command before a memory operation (nothing for the kinds
// without one), with the count doubled as the handshake leaves it.
std::string Timing(Client& client, ImageKind kind, uint16_t count);
// Greeting and ready text, link, "Y" (moduleVersion: three digits, or "000"
// for the old format and "-"), the key command of Kind32K/64K, the option
// registers of Kind28K/56K, and the reading of the device's version ("W",
// and "L" 80 FF for Kind32K/64K).
std::string Handshake(Client& client, ImageKind kind, std::string& moduleVersion);
// ":" with the word; the line then changes to baud.
std::string RaiseSpeed(Client& client, uint16_t word, uint32_t baud);
// Every block of the kind read with "L" and checked against the image, as
// the verify reads them; equal tells whether all matched.
std::string Compare(Client& client, ImageKind kind, const Bytes& image, bool& equal);
// Option bytes (Kind137351), erase with its keys, blank check, every block
// that is not all 0xFF written, the verify, and "2" (Kind137351).  restarted
// is set when writing the option bytes reset the device (unprotect restart):
// the run then starts over with the entry.
std::string WritePhase(Client& client, ImageKind kind, const Bytes& image, int deviceCode,
                       bool& restarted);
// The handshake, the write phase and F4.
std::string ProgramAndVerify(Client& client, ImageKind kind, const Bytes& image,
                             int deviceCode = 64);

// An image of the kind with varied bytes, a few all-0xFF blocks, and (for
// the signed kinds) its signature table filled in.
Bytes SampleImage(ImageKind kind, uint32_t seed);

}  // namespace isp::sim::test
