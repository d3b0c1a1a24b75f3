// pmd-board: the virtual ONT board. Builds the board from its profile, loads the driver, opens
// laser_dev as a user program would, runs the commands (which may unload, load and open it
// again), closes what is open and unloads what is loaded.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board_commands.h"
#include "boot.h"
#include "bus_report.h"
#include "command_line.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/regfile/pmd_file.h"
#include "firmware/sample_firmware.h"
#include "host/board.h"
#include "host/board_trace.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "log_mirror.h"
#include "password_home.h"
#include "pmd_version.h"
#include "reglog.h"
#include "session_commands.h"
#include "simulated_device.h"
#include "tools/command_layer/bash_completion.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/command_set.h"
#include "tools/command_layer/output.h"
#include "tools/command_layer/session.h"
#include "tools/command_layer/state_dir.h"
#include "user_memory.h"

namespace {

using tools::exit_command_failed;
using tools::exit_not_loaded;
using tools::exit_ok;
using tools::exit_usage;

const char usage_text[] =
    "Usage: pmd-board [OPTION]... [-c 'CMD; CMD...' | --script FILE | COMMAND [WORD]...]\n"
    "Boot the virtual ONT board: load the PMD driver, run the commands on laser_dev, unload.\n"
    "Commands come from -c, --script and the words after the options, checked whole before the\n"
    "board boots, or else from standard input, a line at a time as it arrives. On a terminal\n"
    "that is a shell: the line edited in place (Left, Right, Home, End, ^A, ^E, ^K, ^U, ^W), the\n"
    "history (Up, Down; kept in $XDG_STATE_HOME/pmd-board/history) and Tab completion of what\n"
    "each command takes (a second Tab lists the choices); ^C drops the line being typed or stops\n"
    "the running command, exit, quit or ^D leave.\n"
    "\n";

// After the keys of the board profile.
const char usage_tail[] =
    "\n"
    "The kernel log goes to standard error as it is written; standard output carries only\n"
    "what the commands print.\n"
    "Words are quoted as in a shell ('...', \"...\", \\); '#' starts a comment at the start of\n"
    "a word. A failed command says pmd-board: WHERE: COMMAND: why, with the file calls that\n"
    "failed (the file, the errno) and the driver's error lines of that command, or without\n"
    "any, its last debug lines. A failed expect is a failed command.\n"
    "Exit status: 0 success, 1 a command failed, 2 usage error, 3 the driver did not load.\n"
    "\n";

// A board whose root has no firmware image gets the sample one, so that its first boot brings
// the PMD all the way up. Whatever lies at the name (a link included) is the load's to judge.
// Empty, or why the image cannot be written.
std::string install_sample_firmware(const std::string &root)
{
    const std::string path = root + PMD_FW_IMAGE_PATH;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0)
        return {};
    std::vector<uint8_t> image(PMD_SAMPLE_FIRMWARE_LEN);
    for (uint32_t i = 0; i < PMD_SAMPLE_FIRMWARE_LEN; i++)
        image[i] = pmd_sample_firmware_byte(i);
    if (std::string error = pmd_board::install_firmware(root, image); !error.empty())
        return error;
    std::fprintf(stderr, "pmd-board: installed the sample firmware image, %u bytes, as %s\n", PMD_SAMPLE_FIRMWARE_LEN,
                 path.c_str());
    return {};
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "pmd-board: %s\nTry 'pmd-board --help'.\n", message.c_str());
    return tools::exit_usage;
}

// A step that failed with what it says on standard error, for main's status.
int failed_step(const std::string &error)
{
    std::fprintf(stderr, "pmd-board: %s\n", error.c_str());
    return tools::exit_usage;
}

int printed(const std::string &text)
{
    tools::print_out(text);
    return tools::output_ok() ? exit_ok : exit_command_failed;
}

// After the run, the status a later failure makes of one that was a success.
void fail_too(int *status)
{
    if (*status == exit_ok)
        *status = exit_command_failed;
}

constexpr int go_on = -1;

// The command line read: go_on, or the exit status of a run that ends here, having said why or
// answered (--help, --version, the completions).
int read_command_line(int argc, char **argv, pmd_board::command_line &cl)
{
    bool help = false;
    bool version = false;
    if (const std::string refused = pmd_board::parse_command_line(argc, argv, cl, &help, &version);
        !refused.empty() && !help && !version)
        return usage_error(refused);
    if (help)
        return printed(std::string(usage_text) + pmd_board::options_help_text() + "\n\n" + host::board_profile_help(92) +
                       usage_tail + tools::command_help());
    if (version)
        return printed("pmd-board " PMD_VERSION "\n");
    if (!cl.error.empty())
        return usage_error(cl.error);
    if (cl.completing)
        return pmd_board::print_completions(cl.module, cl.complete_text);
    if (cl.bash_completion) {
        std::string keys;
        for (const host::board_profile_key_info &key : host::board_profile_keys())
            keys += (keys.empty() ? "" : " ") + std::string(key.name);
        return printed(tools::bash_completion({"pmd-board", pmd_board::board_options(), false, keys}));
    }
    return go_on;
}

// The root and the firmware image in it, every command checked first: before the board makes a
// file or sends a frame.
int prepare_root(pmd_board::command_line &cl)
{
    if (!cl.root_given) {
        std::string why;
        const std::string state = tools::state_dir(&why);
        if (state.empty())
            return usage_error(why);
        cl.options.root = state + "/root";
    } else {
        cl.options.root = cl.root;
    }
    std::vector<uint8_t> firmware;
    if (!cl.firmware.empty()) {
        if (const std::string error = pmd_board::read_firmware(cl.firmware, &firmware); !error.empty())
            return usage_error(error);
    }
    if (const int checked = pmd_board::check_before_boot(cl.module, cl.reglog_rules, cl.commands, cl.session);
        checked != exit_ok)
        return checked;
    if (const std::string error = host::board_prepare_root(cl.options.root); !error.empty())
        return failed_step(error);
    if (cl.firmware.empty()) {
        if (const std::string error = install_sample_firmware(cl.options.root); !error.empty())
            return failed_step(error);
    } else if (const std::string error = pmd_board::install_firmware(cl.options.root, firmware); !error.empty()) {
        return failed_step("--firmware " + cl.firmware + ": " + error);
    }
    return exit_ok;
}

// The board powered up from its profile, with the user program's own memory, where its commands
// may point the driver, and the kernel log mirrored as the command line asks.
int start_board(const pmd_board::command_line &cl)
{
    if (std::string error = host::board_start(cl.profile, cl.options); !error.empty()) {
        // The board's own words, in the tool's voice.
        if (error.rfind("board: ", 0) == 0)
            error.erase(0, 7);
        return failed_step(error);
    }
    if (const std::string error = pmd_board::user_memory_map(); !error.empty()) {
        host::board_stop();
        return failed_step(error);
    }
    pmd_board::output_set_log_level(cl.log_level);
    host::log_set_mirror([](const std::string &text) { pmd_board::mirror_kernel_log(text); });
    return exit_ok;
}

// The access log's rules go in as module parameters would: in memory, before the init runs.
// What the log kept is dumped once the init has returned, whether or not the load failed.
host::insmod_hooks reglog_hooks(const pmd_board::command_line &cl)
{
    host::insmod_hooks hooks;
    if (cl.reglog_rules.empty() && !cl.reglog_immediate)
        return hooks;
    hooks.before_init = [&cl]() -> std::string {
        for (const auto &[text, rule] : cl.reglog_rules) {
            if (std::string error = pmd_board::reglog_set_rule(rule); !error.empty())
                return "--reglog '" + text + "': " + error;
        }
        if (cl.reglog_immediate)
            pmd_board::reglog_set_immediate();
        return {};
    };
    hooks.after_init = [](int) { pmd_board::reglog_dump(); };
    return hooks;
}

// laser_dev opened as the session's first descriptor, then the commands: the session's status.
// Without the driver the open fails, and the session's commands on laser_dev say why.
int run_session(const pmd_board::command_line &cl, tools::command_context &ctx, bool booted, bool terminal)
{
    if (const int fd = pmd_board::session_open_first(ctx); booted && fd < 0) {
        std::fprintf(stderr, "pmd-board: cannot open %s (%d:0): %s\n", PMD_DEV_NAME, PMD_DEV_MAJOR,
                     tools::errno_text(fd).c_str());
        return exit_command_failed;
    }
    const int status = cl.have_commands ? tools::run_script(ctx, cl.commands, cl.session)
                                        : tools::run_input(ctx, stdin, terminal, cl.session);
    return !booted && status != exit_usage ? exit_not_loaded : status;
}

// The session's end: what is open closed, the driver unloaded (what it left behind told), the
// board stopped, and a trace or standard output that could not be written a failure.
void end_session(const pmd_board::command_line &cl, tools::command_context &ctx, int *status)
{
    // A session's own rmmod has told what it found; only the unload here is told here.
    const bool loaded_at_end = host::module_loaded();
    if (const int unloaded = pmd_board::session_end(ctx); unloaded != 0) {
        std::fprintf(stderr, "rmmod: %s\n", tools::errno_text(unloaded).c_str());
        fail_too(status);
    }
    for (const auto &left : loaded_at_end ? host::module_leftovers() : std::vector<std::string>{})
        std::fprintf(stderr, "rmmod: pmd_dev left behind: %s\n", left.c_str());
    host::board_stop();
    if (!cl.options.trace_path.empty() && !host::transport_trace_ok()) {
        std::fprintf(stderr, "pmd-board: cannot write the I2C trace %s: a write failed\n", cl.options.trace_path.c_str());
        fail_too(status);
    }
    if (!cl.options.board_trace_path.empty() && !host::board_trace_ok()) {
        std::fprintf(stderr, "pmd-board: cannot write the board trace %s: a write failed\n",
                     cl.options.board_trace_path.c_str());
        fail_too(status);
    }
    if (!tools::output_ok()) {
        std::fprintf(stderr, "pmd-board: cannot write standard output\n");
        fail_too(status);
    }
}

} // namespace

int main(int argc, char **argv)
{
    pmd_board::use_board_commands();
    tools::state_dir_set_home_lookup(pmd_board::password_database_home);
    pmd_board::command_line cl;
    cl.options.virtual_clock = false;
    // Nothing here reads the model's frame record, which would grow with every frame of a session.
    cl.options.keep_frame_record = false;
    if (const int answered = read_command_line(argc, argv, cl); answered != go_on)
        return answered;
    if (const int prepared = prepare_root(cl); prepared != exit_ok)
        return prepared;
    if (const int started = start_board(cl); started != exit_ok)
        return started;

    // A failed load is a failed command: the session goes on past it where it would go on past
    // any, with -k and on a terminal, its device commands then failing with why.
    const host::insmod_hooks hooks = reglog_hooks(cl);
    const bool terminal = isatty(STDIN_FILENO) != 0;
    const bool booted = pmd_board::boot_load(cl.module, hooks, cl.profile.i2c_khz);
    if (!booted && !cl.session.keep_going && (cl.have_commands || !terminal)) {
        host::board_stop();
        return exit_not_loaded;
    }
    pmd_board::session_configure({cl.module, hooks, cl.profile.i2c_khz});
    tools::command_context ctx;
    int status = run_session(cl, ctx, booted, terminal);
    end_session(cl, ctx, &status);
    return status;
}
