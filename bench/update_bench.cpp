// Measures complete unattended updates with the real programs: deliveries
// made by isp-pack on each base, the window program isp and the console
// program isp-cli, against isp-sim with wire pacing, the way a production
// line runs them.
//  1. For each memory kind, one update ("isp 7 FULLAUTO"): its wall time
//     against the model time, the least the job needs: every byte that
//     crossed the line in either direction at ten bit times of its speed
//     (isp-sim counts them), the device's own working time (isp-sim adds and
//     counts it), and the waits the run prescribes itself (the run's report
//     gives them); and the tool's CPU time as a share of its wall time.
//  2. Start-up: from exec to a program that is ready to run, for a delivery
//     with one small program and for one with ten 512 KiB programs.  The
//     run is sent to a port that does not exist, so the process ends (exit
//     code 2) as soon as it has loaded the program and tried the port.
//  3. Many stations: several updates of one kind at once, each with its own
//     isp-sim; the slowest one's wall time against the same update alone.
// Usage: isp_update_bench BIN_DIR WORK_DIR [--bases window,console]
//        [--kinds K,K,...] [--stations N] [--station-kind K] [--skip-kinds]
//        [--skip-startup] [--skip-stations]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"

namespace {

namespace fs = std::filesystem;
using isp::bench::Clock;
using isp::bench::Seconds;

// One memory kind, on a device that uses the speed its kind is built for.
struct KindCase {
    const char* kind;  // isp-sim's name of the kind
    int device;
    std::size_t length;
    const char* speed;  // as the update runs: entry speed, and the raised one
};

const KindCase kKinds[] = {
    {"32K", 1, 32768, "4,800 -> 38,400"},
    {"64K", 46, 65536, "38,400"},
    {"28K", 5, 28672, "19,200"},
    {"56K", 13, 57344, "19,200"},
    {"120K", 27, 122880, "19,200 -> 57,600"},
    {"25408", 47, 25408, "19,200"},
    {"137351", 63, 137351, "115,200"},
    {"512K", 18, 524288, "57,600"},
};

// A program deliveries are built on, and the targets it is measured against.
struct BaseCase {
    const char* name;
    const char* program;
    double ratio;       // wall / model at most
    double cpuPercent;  // CPU share below
    double startUpMs;   // ten 512K programs below
};

const BaseCase kBases[] = {
    {"window", "isp", 1.03, 2.0, 100.0},
    {"console", "isp-cli", 1.01, 1.0, 5.0},
};

const BaseCase* FindBase(const std::string& name) {
    for (const BaseCase& b : kBases)
        if (name == b.name) return &b;
    return nullptr;
}

const KindCase* FindKind(const std::string& name) {
    for (const KindCase& k : kKinds)
        if (name == k.kind) return &k;
    return nullptr;
}

struct Child {
    pid_t pid = -1;
    Clock::time_point started;
};

// Starts argv with extra environment, its output to outPath.
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outPath) {
    Child c;
    c.started = Clock::now();
    c.pid = fork();
    if (c.pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return c;
}

struct Finished {
    int code = -1;
    double wall = 0, cpu = 0;  // seconds
};

Finished Wait(const Child& c) {
    Finished f;
    int status = 0;
    rusage usage{};
    if (wait4(c.pid, &status, 0, &usage) < 0) return f;
    f.wall = Seconds(Clock::now() - c.started);
    f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

Finished Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& outPath) {
    return Wait(Spawn(argv, env, outPath));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number after "key" in a "key value" file or after "\"key\":" in JSON.
double Figure(const std::string& text, const std::string& key) {
    std::size_t at = text.find("\"" + key + "\":");
    if (at != std::string::npos) {
        at += key.size() + 3;
    } else {
        at = text.find(key + " ");
        if (at == std::string::npos) return -1;
        at += key.size() + 1;
    }
    return std::atof(text.c_str() + at);
}

class Bench {
  public:
    Bench(std::string bin, std::string work) : bin_(std::move(bin)), work_(std::move(work)) {}

    // The base of the deliveries made from now on; working files go to a
    // folder of its own.
    void UseBase(const BaseCase& base) {
        base_ = &base;
        baseWork_ = work_ + "/" + base.name;
        fs::create_directories(work_ + "/ports");  // the ports of every base
    }

    // Makes a delivery of the base program with the given images.
    bool Delivery(const std::string& path, const std::vector<std::string>& images) {
        std::vector<std::string> argv{bin_ + "/isp-pack",         "create", "-o", path, "--exe",
                                      bin_ + "/" + base_->program};
        argv.insert(argv.end(), images.begin(), images.end());
        return Run(argv, {}, path + ".out").code == 0;
    }

    // A program of the kind's length with a header naming the device.
    bool Program(const std::string& path, const KindCase& k, int seed) {
        std::vector<std::string> argv{bin_ + "/isp-pack",
                                      "sample",
                                      "-o",
                                      path,
                                      std::to_string(k.length),
                                      "--header",
                                      "3",
                                      "--device",
                                      std::to_string(k.device),
                                      "--version",
                                      "1.05",
                                      "--date",
                                      "2010-01-01",
                                      "--seed",
                                      std::to_string(seed)};
        if (Run(argv, {}, path + ".out").code != 0) return false;
        if (k.length != 25408 && k.length != 137351) return true;
        // The two kinds with a block signature table carry it filled.
        return Run({bin_ + "/isp-pack", "sign", "-o", path, path}, {}, path + ".out").code == 0;
    }

    struct Station {
        Child sim;
        std::string dir, port;
    };

    // Starts isp-sim as port COMn in ports/ and waits for its "ready".
    bool StartSim(const KindCase& k, const std::string& dir, int n, Station& s) {
        s.dir = dir;
        s.port = std::to_string(n);
        const std::string out = dir + "/isp-sim.out";
        s.sim = Spawn(
            {bin_ + "/isp-sim", "--device", std::to_string(k.device), "--kind", k.kind, "--link",
             work_ + "/ports/COM" + s.port, "--wire", "--stats", dir + "/stats.txt"},
            {}, out);
        for (int i = 0; i < 500; ++i) {
            if (ReadText(out).rfind("ready", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    Child StartIsp(const Station& s) {
        return Spawn({s.dir + "/delivery", s.port, "FULLAUTO"},
                     {"ISP_PORT_DIR=" + work_ + "/ports", "ISP_REPORT=" + s.dir + "/report.jsonl",
                      "QT_QPA_PLATFORM=offscreen"},
                     s.dir + "/isp.log");
    }

    static void StopSim(Station& s) {
        kill(s.sim.pid, SIGTERM);
        Wait(s.sim);
    }

    struct Update {
        Finished run;
        double wire = 0, device = 0, waits = 0;  // seconds
        double Model() const { return wire + device + waits; }
    };

    // Prepares the kind's folder: its program and delivery.
    bool Prepare(const KindCase& k, std::string& dir) {
        dir = baseWork_ + "/" + k.kind;
        fs::create_directories(dir);
        return Program(dir + "/firmware.bin", k, 1) &&
               Delivery(dir + "/delivery", {dir + "/firmware.bin"});
    }

    static bool Collect(const Station& s, Update& u) {
        const std::string stats = ReadText(s.dir + "/stats.txt");
        const std::string report = ReadText(s.dir + "/report.jsonl");
        u.wire = (Figure(stats, "rx_wire_us") + Figure(stats, "tx_wire_us")) * 1e-6;
        u.device = Figure(stats, "device_us") * 1e-6;
        u.waits = Figure(report, "prescribed_waits_ms") * 1e-3;
        return u.run.code == 6 && u.wire > 0 && u.waits >= 0;
    }

    // Updates n stations of the kind at once (ports COM1 .. COMn).
    bool Updates(const KindCase& k, int n, std::vector<Update>& out) {
        std::string dir;
        if (!Prepare(k, dir)) return false;
        std::vector<Station> stations(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            Station& s = stations[static_cast<std::size_t>(i)];
            const std::string sdir = n == 1 ? dir : dir + "/station" + std::to_string(i + 1);
            fs::create_directories(sdir);
            fs::remove(sdir + "/report.jsonl");
            if (sdir != dir)
                fs::copy_file(dir + "/delivery", sdir + "/delivery",
                              fs::copy_options::overwrite_existing);
            if (!StartSim(k, sdir, i + 1, s)) return false;
        }
        std::vector<Child> runs;
        for (const Station& s : stations) runs.push_back(StartIsp(s));
        out.assign(static_cast<std::size_t>(n), Update{});
        // Each run is waited for on its own thread, so that its end is seen
        // when it comes, whatever the order the runs end in.
        std::vector<std::thread> waiters;
        for (std::size_t i = 0; i < runs.size(); ++i)
            waiters.emplace_back([&, i] { out[i].run = Wait(runs[i]); });
        for (std::thread& w : waiters) w.join();
        bool ok = true;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            StopSim(stations[i]);
            if (!Collect(stations[i], out[i])) {
                std::printf("  %s station %zu: exit %d, see %s\n", k.kind, i + 1, out[i].run.code,
                            stations[i].dir.c_str());
                ok = false;
            }
        }
        return ok;
    }

    // From exec to the end of a run sent to a missing port: the start-up.
    double StartUp(const std::string& delivery, int repeats, int& code) {
        fs::create_directories(work_ + "/no-ports");
        std::vector<double> times;
        for (int i = 0; i < repeats; ++i) {
            const Finished f =
                Run({delivery, "7", "FULLAUTO"},
                    {"ISP_PORT_DIR=" + work_ + "/no-ports", "QT_QPA_PLATFORM=offscreen"},
                    delivery + ".log");
            code = f.code;
            times.push_back(f.wall);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    const std::string& Work() const { return baseWork_; }

  private:
    std::string bin_, work_;
    const BaseCase* base_ = &kBases[0];
    std::string baseWork_ = work_ + "/window";
};

void PrintUpdateHeader() {
    std::printf("%-7s %4s  %-17s %9s %9s %8s %8s %8s %7s %6s\n", "kind", "code", "line bit/s",
                "wall s", "model s", "wire s", "device s", "waits s", "ratio", "CPU %");
}

void PrintUpdate(const KindCase& k, const Bench::Update& u) {
    std::printf("%-7s %4d  %-17s %9.2f %9.2f %8.2f %8.2f %8.2f %7.3f %6.2f\n", k.kind, k.device,
                k.speed, u.run.wall, u.Model(), u.wire, u.device, u.waits, u.run.wall / u.Model(),
                100.0 * u.run.cpu / u.run.wall);
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream s(list);
    for (std::string item; std::getline(s, item, ',');) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: isp_update_bench BIN_DIR WORK_DIR [--kinds K,K,...] [--stations N]\n"
                     "       [--station-kind K] [--skip-kinds] [--skip-startup] "
                     "[--skip-stations]\n");
        return 2;
    }
    Bench bench(fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string());
    std::vector<std::string> kinds, bases;
    for (const KindCase& k : kKinds) kinds.push_back(k.kind);
    for (const BaseCase& b : kBases) bases.push_back(b.name);
    int stations = 8;
    std::string stationKind = "28K";
    bool doKinds = true, doStartUp = true, doStations = true;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--kinds" && i + 1 < argc)
            kinds = Split(argv[++i]);
        else if (a == "--bases" && i + 1 < argc)
            bases = Split(argv[++i]);
        else if (a == "--stations" && i + 1 < argc)
            stations = std::atoi(argv[++i]);
        else if (a == "--station-kind" && i + 1 < argc)
            stationKind = argv[++i];
        else if (a == "--skip-kinds")
            doKinds = false;
        else if (a == "--skip-startup")
            doStartUp = false;
        else if (a == "--skip-stations")
            doStations = false;
    }
    int failures = 0;
    for (const std::string& baseName : bases) {
        const BaseCase* found = FindBase(baseName);
        if (!found) {
            std::printf("unknown base %s\n", baseName.c_str());
            ++failures;
            continue;
        }
        const BaseCase& base = *found;
        bench.UseBase(base);
        std::printf("\n== %s base (%s) ==\n", base.name, base.program);

        if (doKinds) {
            std::printf(
                "Complete updates (%s 7 FULLAUTO against isp-sim --wire); targets: ratio <= "
                "%.2f, CPU < %.0f %%\n",
                base.program, base.ratio, base.cpuPercent);
            PrintUpdateHeader();
            for (const std::string& name : kinds) {
                const KindCase* k = FindKind(name);
                std::vector<Bench::Update> u;
                if (!k || !bench.Updates(*k, 1, u)) {
                    std::printf("%-7s failed\n", name.c_str());
                    ++failures;
                    continue;
                }
                PrintUpdate(*k, u[0]);
                std::fflush(stdout);
            }
        }

        if (doStartUp) {
            std::printf(
                "\nStart-up, exec to the port tried (median of 9); target: ten 512K programs "
                "< %.0f ms\n",
                base.startUpMs);
            std::string small, big;
            const KindCase& k32 = *FindKind("32K");
            KindCase k512 = *FindKind("512K");
            bool ok = bench.Prepare(k32, small);
            std::vector<std::string> images;
            const std::string dir = bench.Work() + "/ten-512K";
            fs::create_directories(dir);
            for (int i = 1; ok && i <= 10; ++i) {
                k512.device = i;  // ten devices, one program each
                images.push_back(dir + "/firmware" + std::to_string(i) + ".bin");
                ok = bench.Program(images.back(), k512, i);
            }
            ok = ok && bench.Delivery(dir + "/delivery", images);
            if (!ok) {
                std::printf("could not make the deliveries\n");
                ++failures;
            } else {
                int code1 = 0, code10 = 0;
                const double one = bench.StartUp(small + "/delivery", 9, code1);
                const double ten = bench.StartUp(dir + "/delivery", 9, code10);
                std::printf("one 32K program      %7.1f ms  (exit %d)\n", one * 1e3, code1);
                std::printf("ten 512K programs    %7.1f ms  (exit %d)   ratio %.2f\n", ten * 1e3,
                            code10, ten / one);
            }
        }

        if (doStations) {
            const KindCase* k = FindKind(stationKind);
            std::printf(
                "\nMany stations: %d updates of %s at once; target: slowest <= 1.05 x alone\n",
                stations, stationKind.c_str());
            std::vector<Bench::Update> alone, many;
            if (!k || !bench.Updates(*k, 1, alone) || !bench.Updates(*k, stations, many)) {
                std::printf("failed\n");
                ++failures;
            } else {
                PrintUpdateHeader();
                PrintUpdate(*k, alone[0]);
                double slowest = 0;
                for (const Bench::Update& u : many) {
                    PrintUpdate(*k, u);
                    slowest = std::max(slowest, u.run.wall);
                }
                std::printf("slowest of %d: %.2f s, alone %.2f s, ratio %.3f\n", stations, slowest,
                            alone[0].run.wall, slowest / alone[0].run.wall);
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
