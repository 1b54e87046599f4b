// A DOS program run through the bridge (conf, batch, helpers, exit status and screen brought
// back) against a bare "dosbox -c" run of the same program, side by side; and the front end's own
// processor time while DOSBox runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_exec.h"
#include "platform/dos_files.h"
#include "platform/dosbox.h"
#include "platform/drives.h"

namespace fs = std::filesystem;

namespace {

// Gives each benchmark its own temporary tree with the test program on drive C and an empty home
// directory, so DOSBox finds no personal settings there. The environment set here is inherited by
// the child processes, and SDL's dummy drivers keep windows and sound out of both runs.
struct stage {
    fs::path root;
    stage() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/muvo-dosbox-bench.XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "c");
        fs::create_directories(root / "home");
        fs::copy_file(MUVO_DOS_TESTPROG, root / "c" / "TESTPROG.COM");
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("COMSPEC", "/bin/sh", 1);
        drives_set("C=" + (root / "c").string());
        // Drives count from A as 1, so 3 is C.
        dos_setdrive(3);
        dos_chdir("C:\\");
    }
    ~stage() { fs::remove_all(root); }
};

double cpu_ms(int who) {
    struct rusage u;
    ::getrusage(who, &u);
    // User plus system time: 1 s and 250,000 us make 1250 ms.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_bridge_run(benchmark::State& state) {
    stage s;
    double own = 0;
    for (auto _ : state) {
        // RUSAGE_SELF leaves child processes out, so DOSBox's own work is not counted.
        double before = cpu_ms(RUSAGE_SELF);
        // Starts at a value the program is not asked to return, so a status that was never filled
        // in cannot pass for 5.
        int status = -1;
        if (dos_run_command("C:\\TESTPROG.COM 5", &status) != 0 || status != 5) {
            state.SkipWithError(dos_run_refusal());
            break;
        }
        own += cpu_ms(RUSAGE_SELF) - before;
    }
    // kAvgIterations divides the sum by the passes: 40 ms over 8 runs shows as 5.
    state.counters["frontend_cpu_ms"] = benchmark::Counter(own, benchmark::Counter::kAvgIterations);
}
// Wall time, because the work is done in another process.
BENCHMARK(BM_bridge_run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_bare_dosbox_c(benchmark::State& state) {
    stage s;
    std::string binary = dosbox_binary();
    std::string mount = "MOUNT C \"" + (s.root / "c").string() + "\"";
    for (auto _ : state) {
        pid_t pid = ::fork();
        // The child reaches _exit only if execl fails; _exit skips the exit handlers and stream
        // buffers copied from the parent.
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            ::execl(binary.c_str(), binary.c_str(), "-c", mount.c_str(), "-c", "C:", "-c", "C:\\TESTPROG.COM 5", "-c",
                    "exit", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit status is not examined; the output file is the proof that the program ran.
        if (!fs::exists(s.root / "c" / "TESTOUT.TXT")) {
            state.SkipWithError("the bare run did not run the program");
            break;
        }
        // Removed so that the next pass cannot take this run's file for its own.
        fs::remove(s.root / "c" / "TESTOUT.TXT");
    }
}
BENCHMARK(BM_bare_dosbox_c)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
