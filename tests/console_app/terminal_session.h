// A program started the way an operator starts it at a terminal: on a
// pseudo-terminal of its own (standard input and standard error, Ctrl+C and
// echo as on a real one), with standard output, the log, on a pipe of its
// own, so a test can tell what went to the log and what to the terminal.
// Also the folder of ports such a program is given.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace isp::cli::test {

// The ports an operator's machine offers: names linked to devices (a
// dangling link is a port that does not open).
class PortFolder {
  public:
    PortFolder();
    ~PortFolder();
    PortFolder(const PortFolder&) = delete;
    PortFolder& operator=(const PortFolder&) = delete;
    void Link(const std::string& name, const std::string& target);
    std::string path;

  private:
    std::vector<std::string> names_;
};

class TerminalSession {
  public:
    enum class Start {
        // The leader of the terminal's session, reading the terminal.
        AtTerminal,
        // The same with standard input /dev/null (a script's or a service's
        // start).
        WithoutTerminalInput,
        // The foreground job of a session whose leader, a job-control shell
        // in miniature, waits for it: the terminal's Ctrl+Z stops it (a job
        // with no parent in its session would not stop).  The program's exit
        // code comes through the leader.
        AsJob,
    };

    // portDir becomes ISP_PORT_DIR.
    TerminalSession(const std::string& program, const std::vector<std::string>& args,
                    const std::string& portDir, Start start = Start::AtTerminal);
    ~TerminalSession();  // kills a program still running
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Collects output until text appears on the terminal (or in the log);
    // false when the program ended first or limitSeconds passed from now.
    bool AwaitTerminal(const std::string& text, int limitSeconds);
    bool AwaitLog(const std::string& text, int limitSeconds);
    // The same for a text that comes after the last keys typed, as the
    // next prompt does: keys typed before a prompt is shown are dropped.
    bool AwaitAfterTyping(const std::string& text, int limitSeconds);
    // Until found holds for what the terminal showed from offset from on.
    bool AwaitTerminalWhere(std::size_t from, const std::function<bool(std::string_view)>& found,
                            int limitSeconds);
    // Reads on until done holds; false when limitSeconds passed from now.
    bool Until(const std::function<bool()>& done, int limitSeconds);
    // Keys typed at the terminal ("\x03" is Ctrl+C, "\x04" Ctrl+D).
    void Type(const std::string& keys);
    void Signal(int signal) const;
    // Waits for the end, killing the program limitSeconds from now; its exit
    // code, or -1 when it was killed or crashed.
    int Finish(int limitSeconds);
    bool Running() const { return !ended_; }
    // The terminal echoes what is typed (as it did before the program ran).
    bool EchoOn() const;
    // Started AsJob: the job's process (group) once the leader has given it
    // the terminal; -1 before.
    pid_t Job() const { return job_; }

    std::string terminal;  // everything written to the terminal so far
    std::string log;       // everything written to standard output so far

  private:
    bool Await(const std::string& where, std::size_t from,
               const std::function<bool(std::string_view)>& found, int limitSeconds);
    // Reads what is there, waiting up to waitMs; notes the program's end.
    void Poll(int waitMs);

    const bool asJob_;
    pid_t pid_ = -1;  // the session's leader
    pid_t job_ = -1;
    int master_ = -1;
    int logFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::size_t typedAt_ = 0;  // the terminal's length when keys were last typed
};

}  // namespace isp::cli::test
