#include "console_app/console_application.h"

#include <string>

#include "package/program_listing.h"
#include "platform/bytes.h"
#include "platform/system_sleep.h"
#include "platform/terminal_text.h"
#include "shell/reported_run.h"

namespace isp::cli {

ConsoleApplication::ConsoleApplication(PackageEnvironment env, Console& consoleIn,
                                       std::FILE* mirror)
    : Session(std::move(env)), console(consoleIn) {
    op = std::make_unique<TerminalOperator>(console, mirror, state.link, phase);
    port = std::make_unique<serial::SerialPort>(*op);
    line = std::make_unique<AbandonableLine>(*port);
    op->SetLine(line.get());
    host = std::make_unique<ConsoleRunHost>(state, *op, console, *port, phase);
    Assemble(*op, *line, *host, unattended);
    op->SetProgress(progress.get());
    run->programName = "isp-cli";
}

ConsoleApplication::~ConsoleApplication() {
    op->SetProgress(nullptr);
    Disassemble();
    host.reset();
    op->SetLine(nullptr);
    line.reset();
    port.reset();
    op.reset();
}

void ConsoleApplication::RunAndReport() {
    // The console has no window to watch: the progress line shows whenever
    // standard error is a terminal.
    Session::RunAndReport(true);
}

void ConsoleApplication::ProgramCommand() {
    ProgramLoopState loop{state.session,      package.ProgramIndex,   state.run.ChosenProgram,
                          package.DeviceCode, state.link.StopRequest, state.link.WaitBudget};
    // The computer stays awake from the run's start to its end.
    if (!platform::HoldSystemAwake(true))
        op->Say("The system refused to keep the PC awake: it may sleep during the run.");
    RunProgramCommand(loop, *host, [this] { RunAndReport(); });
    platform::HoldSystemAwake(false);
}

void ConsoleApplication::ShowPrograms() {
    if (!console.Interactive()) return;
    SettleProgramList(package, environment);
    console.Say(package.ProgramList.size() == 1 ? "This delivery carries one program:"
                                                : "This delivery carries these programs:");
    // The entries hold the programs' header texts.
    for (const std::string& entry : package.ProgramList) console.Say("  " + TerminalSafe(entry));
}

int ConsoleApplication::Run() {
    // The port list is built once, at start-up, as the port dialog builds it.
    port->ListPorts();
    ReadCommandLine();
    unattended = UnattendedRun();
    // Without a terminal nobody can answer or act: nothing may wait for ever.
    state.session.OperatorAbsent = !console.Interactive();

    // A run that starts at once does not wait for the list of the other
    // programs: it is made behind the run, when the walk asks nothing.
    ListPrograms(ProgramListing::BehindTheRun);
    LoadFirstProgram();

    // Like the window's Program button: no arguments, or RST or OVERWRITE
    // alone, is the operator's own run on a port chosen from the list.
    const std::vector<std::string>& args = environment.arguments;
    const bool bare =
        args.empty() ||
        (args.size() == 1 && (UpperCopy(args[0]) == "RST" || UpperCopy(args[0]) == "OVERWRITE"));

    if (package.LoadedPath.empty()) {
        state.session.SessionResult = 1;
    } else if (commandLine.startRun) {
        if (unattended) TakeUnattendedOptions();
        port->SetChosenPort(CommandLinePort());
        ProgramCommand();
    } else if (bare) {
        ShowPrograms();
        ProgramCommand();
    } else {
        console.Say("isp-cli: this command line starts nothing (see isp-cli --help).");
    }
    // A run abandoned in the middle of a write never reports more than that.
    if (op->Abandoned() && state.session.SessionResult > 4) state.session.SessionResult = 4;
    // Nobody watched the run: standard error says what to do about a device
    // it left half-written or never reached.
    if (unattended && !package.LoadedPath.empty())
        AdviseAfterUnattendedRun([this] { op->FinishLog(); });
    op->FinishLog();
    return state.session.SessionResult;
}

int RunIspCli(int argc, const char* const* argv) {
    std::unique_ptr<Console> console = OpenProcessConsole();
    PackageEnvironment environment = PackageEnvironment::ForProcess(argc, argv);
    int result = 0;
    {
        ConsoleApplication app(environment, *console, stdout);
        result = app.Run();
    }
    return result;
}

}  // namespace isp::cli
