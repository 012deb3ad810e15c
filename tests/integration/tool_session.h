// The tool's side of a session with a device: the real serial port opened
// through a port folder, the real link, and a console operator on real time.
// The steps of the programming run that the tests need (entry by a wake-up
// code, greeting, handshake, speed raise, erase, blank check, programming and
// verify) are written out here the way the run performs them.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "package/image_kind.h"
#include "platform/bytes.h"
#include "platform/console_operator.h"
#include "protocol/isp_link.h"
#include "protocol/link_context.h"
#include "protocol/link_state.h"
#include "run/handshake.h"
#include "run/program_phase.h"
#include "serial/serial_port.h"

namespace isp::integration {

// The run's own rules: the ready text of each kind, the blank-check step.
using isp::BlankCheckStep;
using isp::ReadyAccepted;

class ToolSession {
  public:
    // portDir holds the link named portName; tracePath empty = no trace.
    ToolSession(const std::string& portDir, const std::string& portName, uint8_t deviceCode,
                ImageKind kind, const std::string& tracePath = std::string());

    // Opens the port at 115200 / divisor, drains 100 ms, sends the wake-up
    // packet, opens again at reopenDivisor when not 0, drains once and waits
    // up to 1.2 s for "?".  True when "?" came.
    bool Enter(uint16_t divisor, const Bytes& packet, uint16_t reopenDivisor = 0);
    // "Start ISP mode" CR LF and the collected reply.
    Bytes Greet();
    // After an accepted greeting: link synchronisation, the module version,
    // the key command of the legacy kinds and the option registers of
    // Kind28K/56K.  Empty on success, else what failed.
    std::string Handshake();
    // The speed raise to word / divisor.  Empty on success.
    std::string RaiseSpeed(uint16_t word, uint16_t divisor);
    // Option bytes (Kind137351), erase, blank check, programming and verify,
    // with the phase repeated after a failed blank check or verify (at most
    // three passes).  Empty on success, else what failed.
    std::string Program(const Bytes& image);

    bool Compare(const Bytes& image, const std::string& title, bool verify);

    std::string Log() const { return log_.str(); }
    const std::string& ModuleVersion() const { return moduleVersion_; }

    std::ostringstream log_;
    ConsoleOperator op;
    serial::SerialPort port;
    LinkState state;
    LinkContext context;
    IspLink link;

  private:
    enum class Phase { Done, Again, Failed };
    Phase OptionBytes(const Bytes& image, std::string& failure);
    Phase EraseBlankProgramVerify(const Bytes& image, std::string& failure);
    bool Exec(const Bytes& command, bool longWait = false);

    std::string moduleVersion_ = "000";
};

}  // namespace isp::integration
