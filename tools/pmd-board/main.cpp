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
    "\n"
    "  -s, --set KEY=VALUE    set a board profile key (repeatable)\n"
    "  -b, --board FILE       read KEY=VALUE lines of a board profile\n"
    "  -r, --root DIR         directory the board's files live under\n"
    "                         (default: a per-user root that persists between runs)\n"
    "  -t, --trace-i2c FILE   write every I2C transport call to FILE\n"
    "      --trace-board FILE\n"
    "                         write every call between the driver and board support (GPIO,\n"
    "                         board parameters, interrupts, GPON stack, data path) to FILE\n"
    "                         (either FILE may be a FIFO, for live tracing: the board then\n"
    "                         waits at its start until a reader opens it)\n"
    "      --clock CLOCK      the kernel's clock: real (default) follows the host's time;\n"
    "                         virtual stands still but for the tick command\n"
    SCRIPT_OPTIONS_HELP
    "  -l, --log LEVEL        driver log lines shown from the start: debug, error or off\n"
    "                         (default debug); the kernel log keeps every line the driver\n"
    "                         writes (the profile's log_level says which it writes), and a\n"
    "                         failed command tells its lines whatever is shown\n"
    "      --reglog 'REG|BLOCK log|off OP MASK VALUE'\n"
    "                         a register access log rule, set before the driver's init runs\n"
    "                         (repeatable): log keeps the accesses of REG (or of every\n"
    "                         register of BLOCK) whose value AND MASK compares with VALUE by\n"
    "                         OP (eq, ne, gt or lt), off keeps none (a number is the rule's\n"
    "                         flag bits, 2 for log); the log is dumped to the kernel log once\n"
    "                         the init has returned\n"
    "      --reglog-immediate\n"
    "                         every logged access is dumped as it happens\n"
    "      --firmware FILE    the firmware image the load downloads, at most 65535 bytes: FILE\n"
    "                         is put in the root as /etc/pmd_fw_img.bin before the load\n"
    "      --module FILE      the driver module to load (a regular file)\n"
    "      --color WHEN       colour: auto (on a terminal, unless NO_COLOR is set or TERM is\n"
    "                         dumb), always or never\n"
    "  -V, --version          show the version\n"
    "  -h, --help             show this help\n"
    "\n"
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

} // namespace

int main(int argc, char **argv)
{
    pmd_board::use_board_commands();
    tools::state_dir_set_home_lookup(pmd_board::password_database_home);
    pmd_board::command_line cl;
    cl.options.virtual_clock = false;
    // Nothing here reads the model's frame record, which would grow with every frame of a session.
    cl.options.keep_frame_record = false;
    bool help = false;
    bool version = false;
    if (const std::string refused = pmd_board::parse_command_line(argc, argv, cl, &help, &version);
        !refused.empty() && !help && !version)
        return usage_error(refused);
    if (help) {
        tools::print_out(std::string(usage_text) + host::board_profile_help(92) + usage_tail + tools::command_help());
        return tools::output_ok() ? tools::exit_ok : tools::exit_command_failed;
    }
    if (version) {
        tools::print_out("pmd-board " PMD_VERSION "\n");
        return tools::output_ok() ? tools::exit_ok : tools::exit_command_failed;
    }
    if (!cl.error.empty())
        return usage_error(cl.error);
    if (cl.completing)
        return pmd_board::print_completions(cl.module, cl.complete_text);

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
    // Everything the commands name is checked before the board makes a file or sends a frame.
    if (const int checked = pmd_board::check_before_boot(cl.module, cl.reglog_rules, cl.commands, cl.session); checked != tools::exit_ok)
        return checked;

    if (const std::string error = host::board_prepare_root(cl.options.root); !error.empty()) {
        std::fprintf(stderr, "pmd-board: %s\n", error.c_str());
        return tools::exit_usage;
    }
    if (!cl.firmware.empty()) {
        if (const std::string error = pmd_board::install_firmware(cl.options.root, firmware); !error.empty()) {
            std::fprintf(stderr, "pmd-board: --firmware %s: %s\n", cl.firmware.c_str(), error.c_str());
            return tools::exit_usage;
        }
    } else if (const std::string error = install_sample_firmware(cl.options.root); !error.empty()) {
        std::fprintf(stderr, "pmd-board: %s\n", error.c_str());
        return tools::exit_usage;
    }
    if (std::string error = host::board_start(cl.profile, cl.options); !error.empty()) {
        // The board's own words, in the tool's voice.
        if (error.rfind("board: ", 0) == 0)
            error.erase(0, 7);
        std::fprintf(stderr, "pmd-board: %s\n", error.c_str());
        return tools::exit_usage;
    }
    // The user program's own memory, where its commands may point the driver.
    if (const std::string error = pmd_board::user_memory_map(); !error.empty()) {
        std::fprintf(stderr, "pmd-board: %s\n", error.c_str());
        host::board_stop();
        return tools::exit_usage;
    }
    pmd_board::output_set_log_level(cl.log_level);
    host::log_set_mirror([](const std::string &text) { pmd_board::mirror_kernel_log(text); });

    // The access log's rules go in as module parameters would: in memory, before the init runs.
    // What the log kept is dumped once the init has returned, whether or not the load failed.
    host::insmod_hooks hooks;
    if (!cl.reglog_rules.empty() || cl.reglog_immediate) {
        hooks.before_init = [&]() -> std::string {
            for (const auto &[text, rule] : cl.reglog_rules) {
                if (std::string error = pmd_board::reglog_set_rule(rule); !error.empty())
                    return "--reglog '" + text + "': " + error;
            }
            if (cl.reglog_immediate)
                pmd_board::reglog_set_immediate();
            return {};
        };
        hooks.after_init = [](int) { pmd_board::reglog_dump(); };
    }
    // A failed load is a failed command: the session goes on past it where it would go on past
    // any, with -k and on a terminal, its device commands then failing with why.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    const bool booted = pmd_board::boot_load(cl.module, hooks, cl.profile.i2c_khz);
    if (!booted && !cl.session.keep_going && (cl.have_commands || !terminal)) {
        host::board_stop();
        return tools::exit_not_loaded;
    }

    int status = tools::exit_ok;
    pmd_board::session_configure({cl.module, hooks, cl.profile.i2c_khz});
    tools::command_context ctx;
    // Without the driver the open fails, and the session's commands on laser_dev say why.
    if (const int fd = pmd_board::session_open_first(ctx); booted && fd < 0) {
        std::fprintf(stderr, "pmd-board: cannot open %s (%d:0): %s\n", PMD_DEV_NAME, PMD_DEV_MAJOR,
                     tools::errno_text(fd).c_str());
        status = tools::exit_command_failed;
    } else {
        status = cl.have_commands ? tools::run_script(ctx, cl.commands, cl.session)
                                  : tools::run_input(ctx, stdin, terminal, cl.session);
    }
    if (!booted && status != tools::exit_usage)
        status = tools::exit_not_loaded;
    // A session's own rmmod has told what it found; only the unload here is told here.
    const bool loaded_at_end = host::module_loaded();
    const int unloaded = pmd_board::session_end(ctx);
    if (unloaded != 0) {
        std::fprintf(stderr, "rmmod: %s\n", tools::errno_text(unloaded).c_str());
        status = status == exit_ok ? tools::exit_command_failed : status;
    }
    for (const auto &left : loaded_at_end ? host::module_leftovers() : std::vector<std::string>{})
        std::fprintf(stderr, "rmmod: pmd_dev left behind: %s\n", left.c_str());
    host::board_stop();
    if (!cl.options.trace_path.empty() && !host::transport_trace_ok()) {
        std::fprintf(stderr, "pmd-board: cannot write the I2C trace %s: a write failed\n", cl.options.trace_path.c_str());
        status = status == exit_ok ? tools::exit_command_failed : status;
    }
    if (!cl.options.board_trace_path.empty() && !host::board_trace_ok()) {
        std::fprintf(stderr, "pmd-board: cannot write the board trace %s: a write failed\n",
                     cl.options.board_trace_path.c_str());
        status = status == exit_ok ? tools::exit_command_failed : status;
    }
    if (!tools::output_ok()) {
        std::fprintf(stderr, "pmd-board: cannot write standard output\n");
        status = status == exit_ok ? tools::exit_command_failed : status;
    }
    return status;
}
