// Start-up time and peak memory of the whole program for a few camera
// set-ups: eight and two simulated 1280 x 1024 cameras, and no camera.
//
// Each set-up gets a fresh working folder laid out by the program itself,
// with its cameras described in cameras.ini (Hikvision: the frame size comes
// from the camera and detection pauses nowhere). Every iteration starts the
// program there twice:
//  - "--quit-after 0": the program ends at the first events it handles,
//    which is during the start-up, as soon as the window is built: the wall
//    time from exec to the exit is the iteration's (manual) time: start-up;
//  - "--quit-after HOLD": the program runs HOLD ms from its start, the
//    cameras streaming once it is up; the process's peak resident size
//    (VmHWM, ru_maxrss of wait4) is the counter peak_MiB.
//
//   build/bench/bench_startup --benchmark_repetitions=3
// MM_BENCH_HOLD_MS sets HOLD (default 3000); MM_BENCH_PROGRAM runs another
// build of the program (figures before and after a change).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    bool clean = false;
};

Run runProgram(const fs::path& folder, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    const char* other = std::getenv("MM_BENCH_PROGRAM");
    std::string bin = other && *other ? other : MOULDMON_PATH;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("MM_BOX_ANSWER", "0", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run r;
    if (pid < 0)
        return r;
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    r.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

fs::path layOut(int cameras, int w, int h)
{
    char tmpl[] = "/tmp/mm-bench-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made)
        return {};
    const fs::path folder = made;
    if (!runProgram(folder, {"--init-folder", folder.string()}).clean)
        return {};
    fs::create_directories(folder / "root");
    std::ofstream(folder / "device.ini") << "[system]\nactions=record\nroot=" << (folder / "root").string() << "\n";
    if (cameras > 0) {
        std::ofstream ini(folder / "cameras.ini");
        ini << "[bus]\nsdk = hikvision\ncontrol = camctl.txt\n\n";
        for (int c = 1; c <= cameras; ++c)
            ini << "[camera" << c << "]\nserial = HK" << 1000000 + c << "\nwidth = " << w << "\nheight = " << h
                << "\nfps = 20\n\n";
    }
    return folder;
}

int holdMs()
{
    const char* v = std::getenv("MM_BENCH_HOLD_MS");
    return v ? std::max(0, std::atoi(v)) : 3000;
}

void startup(benchmark::State& state, int cameras, int w, int h)
{
    const fs::path folder = layOut(cameras, w, h);
    if (folder.empty()) {
        state.SkipWithError("working folder could not be laid out");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const Run start = runProgram(folder, {"--quit-after", "0"});
        const Run hold = runProgram(folder, {"--quit-after", std::to_string(holdMs())});
        if (!start.clean || !hold.clean) {
            state.SkipWithError("the program did not end cleanly");
            break;
        }
        state.SetIterationTime(start.seconds);
        peak = std::max(peak, hold.peakMiB);
    }
    state.counters["peak_MiB"] = peak;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace

BENCHMARK_CAPTURE(startup, eight_cameras_1280x1024, 8, 1280, 1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, two_cameras_1280x1024, 2, 1280, 1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, no_camera, 0, 0, 0)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
