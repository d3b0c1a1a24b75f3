// The virtual board as a user runs it, `pmd-board -c ''`: a process that boots the board, loads
// the driver (the whole bring-up with the sample firmware), runs no command and unloads. Its
// wall time is all host: the board's wire is simulated and takes none, so the time beside the
// wire is the wall time itself. Its traffic comes from the bring-up line the board prints.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_board.h"

extern char **environ;

namespace {

struct board_run {
    std::string error; // empty when the board ran and exited 0
    double wall_seconds = 0;
    double cpu_seconds = 0; // the process's user and system time
    uint64_t transfers = 0;
    uint64_t clocks = 0;
};

double seconds(const timeval &tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// The bring-up line: "bring-up: N transfers, B bytes, C clocks, ...".
bool parse_bring_up(const std::string &err, board_run &run)
{
    const size_t at = err.find("bring-up: ");
    uint64_t bytes = 0;
    return at != std::string::npos &&
           std::sscanf(err.c_str() + at, "bring-up: %" SCNu64 " transfers, %" SCNu64 " bytes, %" SCNu64 " clocks",
                       &run.transfers, &bytes, &run.clocks) == 3;
}

// The board program, led by the words of PMD_BOARD_EMULATOR when it is set (a cross build's
// board runs under qemu-user, as its tests do).
std::vector<std::string> command_words()
{
    std::vector<std::string> words;
    if (const char *emulator = std::getenv("PMD_BOARD_EMULATOR")) {
        std::istringstream in(emulator);
        for (std::string w; in >> w;)
            words.push_back(w);
    }
    words.push_back(PMD_BOARD_EXE);
    return words;
}

board_run run_board(const std::string &root)
{
    board_run run;
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        run.error = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    std::vector<std::string> words = command_words();
    words.insert(words.end(), {"--root", root, "-c", ""});
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(err_pipe[1]);
    std::string err;
    char chunk[4096];
    for (ssize_t n; spawned == 0 && (n = read(err_pipe[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            err.append(chunk, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(err_pipe[0]);
    if (spawned != 0) {
        run.error = "cannot start " + words[0];
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        run.error = "lost the board process";
        return run;
    }
    run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.error = "pmd-board -c '' did not exit 0";
    else if (!parse_bring_up(err, run))
        run.error = "pmd-board printed no bring-up line";
    return run;
}

// Wall time per run as the benchmark's time; the process's CPU and its wire time as counters.
void BM_board_boot_to_unload(benchmark::State &state)
{
    char dir[] = "/tmp/pmd-bench-board-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    const std::string root = dir;
    // The first run of a root installs the sample firmware and makes the calibration file; the
    // runs measured find them there, as a board's flash keeps them.
    board_run total;
    total.error = run_board(root).error;
    for (auto _ : state) {
        if (!total.error.empty())
            break;
        const board_run run = run_board(root);
        total.error = run.error;
        state.SetIterationTime(run.wall_seconds);
        total.cpu_seconds += run.cpu_seconds;
        total.transfers += run.transfers;
        total.clocks += run.clocks;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!total.error.empty()) {
        state.SkipWithError(total.error.c_str());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    const double clocks = static_cast<double>(total.clocks);
    state.counters["process_cpu_ms/op"] = total.cpu_seconds * 1e3 / n;
    state.counters["transfers/op"] = static_cast<double>(total.transfers) / n;
    state.counters["wire_ms_400khz/op"] = clocks / pmd_bench::hz_400khz * 1e3 / n;
    state.counters["wire_ms_1mhz/op"] = clocks / pmd_bench::hz_1mhz * 1e3 / n;
    pmd_bench::meter::add_wire_ratios(state, total.cpu_seconds, clocks);
}
BENCHMARK(BM_board_boot_to_unload)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
