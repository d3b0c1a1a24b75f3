// pmd-board: the virtual ONT board. Builds the board from its profile, loads the driver, opens
// laser_dev as a user program would, runs the commands, closes the device and unloads.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board_commands.h"
#include "bus_report.h"
#include "driver/regfile/pmd_file.h"
#include "sample_firmware.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_log.h"
#include "host/board.h"
#include "host/chrdev.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "install_paths.h"
#include "output.h"
#include "pmd_version.h"
#include "reglog.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_command_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_not_loaded = 3;

const char usage_text[] =
    "Usage: pmd-board [OPTION]... [-c 'CMD; CMD...' | --script FILE]\n"
    "Boot the virtual ONT board: load the PMD driver, run the commands on laser_dev, unload.\n"
    "Commands come from -c, from --script, or else from standard input.\n"
    "\n"
    "  -s, --set KEY=VALUE    set a board profile key (repeatable)\n"
    "  -b, --board FILE       read KEY=VALUE lines of a board profile\n"
    "  -r, --root DIR         directory the board's files live under\n"
    "                         (default: a per-user root that persists between runs)\n"
    "  -t, --trace-i2c FILE   write every I2C transport call to FILE\n"
    "  -c, --command CMDS     commands to run, separated by ';'\n"
    "  -f, --script FILE      commands to run, one or more a line\n"
    "  -l, --log LEVEL        driver log lines enabled from the start: debug, error or off\n"
    "                         (default debug)\n"
    "      --reglog 'REG|BLOCK FLAGS OP MASK VALUE'\n"
    "                         a register access log rule, set before the driver's init runs\n"
    "                         (repeatable): FLAGS 2 logs; OP eq, ne, gt or lt compares the\n"
    "                         register value AND MASK with VALUE; the log is dumped to the\n"
    "                         kernel log once the init has returned\n"
    "      --reglog-immediate every logged access is dumped as it happens\n"
    "      --module FILE      the driver module to load\n"
    "      --color WHEN       colour: auto (on a terminal), always or never\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Profile keys [defaults]: optics_type [2], optics_query_fails [0], gpon_board_type [1],\n"
    "  alarm_irq (number or none) [21], alarm_irq_taken [0], reset_gpio (16-bit value or\n"
    "  none) [0x8017], chrdev_239_taken [0], thread_create_fails [0], fail_alloc (N) [off],\n"
    "  fail_transfer (K) [off], short_transfer (K) [off], i2c_khz [100], refclk_result\n"
    "  (0 to 127) [64], pll_lock_after (the poll that locks, 0 never) [1], corrupt_readback\n"
    "  (K: IRAM read K comes back with a bit flipped) [off], mailbox_stale (N: egress reads\n"
    "  that still find the word before each answer) [0], mailbox_seq_lag (N: answers with the\n"
    "  seq before their own) [0], mailbox_error (CODE@WORD: the answer to data word WORD has\n"
    "  status 1 and CODE) [off], mailbox_silent (the firmware never answers) [0].\n"
    "\n"
    "The kernel log goes to standard error as it is written; standard output carries only\n"
    "what the commands print.\n"
    "Exit status: 0 success, 1 a command failed, 2 usage error, 3 the driver did not load.\n"
    "\n";

std::string default_root()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state != '\0')
        return std::string(state) + "/pmd-board/root";
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.local/state/pmd-board/root";
}

// A board whose root has no firmware image gets the sample one, so that its first boot brings
// the PMD all the way up. False when the image cannot be written.
bool install_sample_firmware(const std::string &root)
{
    const std::string path = root + PMD_FW_IMAGE_PATH;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return true;
    std::ofstream out(path, std::ios::binary);
    for (uint32_t i = 0; i < PMD_SAMPLE_FIRMWARE_LEN; i++)
        out.put(static_cast<char>(pmd_sample_firmware_byte(i)));
    out.close();
    if (!out)
        return false;
    std::fprintf(stderr, "pmd-board: installed the sample firmware image, %u bytes, as %s\n", PMD_SAMPLE_FIRMWARE_LEN,
                 path.c_str());
    return true;
}

// Splits commands at ';' and newlines, words at blanks; '#' starts a comment to the line's end.
std::vector<std::vector<std::string>> split_commands(const std::string &text)
{
    std::vector<std::vector<std::string>> commands;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::stringstream pieces(line);
        std::string piece;
        while (std::getline(pieces, piece, ';')) {
            std::stringstream words(piece);
            std::vector<std::string> command;
            for (std::string w; words >> w;)
                command.push_back(w);
            if (!command.empty())
                commands.push_back(command);
        }
    }
    return commands;
}

std::string read_file(const std::string &path, bool *ok)
{
    std::ifstream in(path);
    *ok = static_cast<bool>(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "pmd-board: %s\nTry 'pmd-board --help'.\n", message.c_str());
    return exit_usage;
}

} // namespace

int main(int argc, char **argv)
{
    host::board_profile profile;
    host::board_options options;
    options.virtual_clock = false;
    std::string root;
    std::string commands_text;
    bool have_commands = false;
    int log_level = host::log_level_debug;
    std::string module = board::driver_module_path();

    std::vector<std::pair<std::string, board::reglog_rule>> reglog_rules;
    bool reglog_immediate = false;
    enum { opt_module = 256, opt_color, opt_reglog, opt_reglog_immediate, opt_version };
    static const option long_options[] = {
        {"set", required_argument, nullptr, 's'},     {"board", required_argument, nullptr, 'b'},
        {"root", required_argument, nullptr, 'r'},    {"trace-i2c", required_argument, nullptr, 't'},
        {"command", required_argument, nullptr, 'c'}, {"script", required_argument, nullptr, 'f'},
        {"log", required_argument, nullptr, 'l'},     {"module", required_argument, nullptr, opt_module},
        {"color", required_argument, nullptr, opt_color}, {"colour", required_argument, nullptr, opt_color},
        {"reglog", required_argument, nullptr, opt_reglog},
        {"reglog-immediate", no_argument, nullptr, opt_reglog_immediate},
        {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, opt_version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, ":s:b:r:t:c:f:l:h", long_options, nullptr)) != -1;) {
        std::string error;
        bool ok = true;
        switch (opt) {
        case 's':
            error = host::board_profile_set(profile, optarg);
            break;
        case 'b':
            error = host::board_profile_load(profile, optarg);
            break;
        case 'r':
            root = optarg;
            break;
        case 't':
            options.trace_path = optarg;
            break;
        case 'c':
            commands_text += std::string(optarg) + "\n";
            have_commands = true;
            break;
        case 'f':
            commands_text += read_file(optarg, &ok) + "\n";
            if (!ok)
                error = std::string("cannot read script ") + optarg;
            have_commands = true;
            break;
        case 'l':
            if (std::strcmp(optarg, "debug") == 0)
                log_level = host::log_level_debug;
            else if (std::strcmp(optarg, "error") == 0)
                log_level = host::log_level_error;
            else if (std::strcmp(optarg, "off") == 0)
                log_level = host::log_level_off;
            else
                error = std::string("--log takes debug, error or off, not '") + optarg + "'";
            break;
        case opt_reglog: {
            board::reglog_rule rule;
            if (const std::string why = board::reglog_parse(optarg, &rule); !why.empty())
                error = std::string("--reglog '") + optarg + "': " + why;
            reglog_rules.emplace_back(optarg, rule);
            break;
        }
        case opt_reglog_immediate:
            reglog_immediate = true;
            break;
        case opt_module:
            module = optarg;
            break;
        case opt_color:
            if (std::strcmp(optarg, "auto") == 0)
                board::output_set_colour(board::colour_mode::automatic);
            else if (std::strcmp(optarg, "always") == 0)
                board::output_set_colour(board::colour_mode::always);
            else if (std::strcmp(optarg, "never") == 0)
                board::output_set_colour(board::colour_mode::never);
            else
                error = std::string("--color takes auto, always or never, not '") + optarg + "'";
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            std::fputs(board::command_help(), stdout);
            return exit_ok;
        case opt_version:
            std::puts("pmd-board " PMD_VERSION);
            return exit_ok;
        case ':':
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            break;
        default:
            error = std::string("unknown option ") + argv[optind - 1];
            break;
        }
        if (!error.empty())
            return usage_error(error);
    }
    if (optind < argc)
        return usage_error(std::string("unexpected argument '") + argv[optind] + "'");

    options.root = root.empty() ? default_root() : root;
    if (const std::string error = host::board_prepare_root(options.root); !error.empty()) {
        std::fprintf(stderr, "pmd-board: %s\n", error.c_str());
        return exit_usage;
    }
    if (!have_commands) {
        std::stringstream in;
        in << std::cin.rdbuf();
        commands_text = in.str();
    }
    const auto commands = split_commands(commands_text);

    if (!install_sample_firmware(options.root)) {
        std::fprintf(stderr, "pmd-board: cannot write %s%s: %s\n", options.root.c_str(), PMD_FW_IMAGE_PATH,
                     std::strerror(errno));
        return exit_usage;
    }
    if (const std::string error = host::board_start(profile, options); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_usage;
    }
    host::log_facility_set_level(PMD_LOG_ID, log_level);
    host::log_set_mirror([](const std::string &text) { board::print_err(text); });

    // The access log's rules go in as module parameters would: in memory, before the init runs.
    // What the log kept is dumped once the init has returned, whether or not the load failed.
    std::string reglog_error;
    host::insmod_hooks hooks;
    if (!reglog_rules.empty() || reglog_immediate) {
        hooks.before_init = [&]() -> std::string {
            for (const auto &[spec, rule] : reglog_rules) {
                if (std::string error = board::reglog_set_rule(rule); !error.empty())
                    return reglog_error = "--reglog '" + spec + "': " + error;
            }
            if (reglog_immediate)
                board::reglog_set_immediate();
            return {};
        };
        hooks.after_init = [](int) { board::reglog_dump(); };
    }
    const host::transport_stats before_load = host::transport_get_stats();
    const host::insmod_result loaded = host::insmod(module, hooks);
    if (loaded.init_ran)
        board::print_err(board::bus_cost("bring-up", board::bus_since(before_load), profile.i2c_khz));
    if (!reglog_error.empty()) {
        host::board_stop();
        return usage_error(reglog_error);
    }
    if (!loaded.loaded) {
        host::board_stop();
        if (loaded.init_ran)
            std::fprintf(stderr, "insmod: pmd_dev_init returned %d\n", loaded.init_result);
        else
            std::fprintf(stderr, "insmod: %s\n", loaded.error.c_str());
        return exit_not_loaded;
    }

    int status = exit_ok;
    host::device_fd laser_dev(host::chrdev_open(PMD_DEV_MAJOR, 0));
    if (!laser_dev.is_open()) {
        std::fprintf(stderr, "pmd-board: cannot open %s (%d:0): %d\n", PMD_DEV_NAME, PMD_DEV_MAJOR, laser_dev.get());
        status = exit_command_failed;
    } else {
        board::command_context ctx{laser_dev.get()};
        for (const auto &command : commands) {
            const auto result = board::run_command(ctx, command);
            if (result == board::command_status::usage) {
                status = exit_usage;
                break;
            }
            if (result == board::command_status::failed)
                status = exit_command_failed;
        }
        laser_dev.close();
    }
    const int unloaded = host::rmmod();
    if (unloaded != 0) {
        std::fprintf(stderr, "rmmod: %d\n", unloaded);
        status = status == exit_ok ? exit_command_failed : status;
    }
    for (const auto &left : host::module_leftovers())
        std::fprintf(stderr, "rmmod: pmd_dev left behind: %s\n", left.c_str());
    host::board_stop();
    return status;
}
