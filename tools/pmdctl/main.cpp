// pmdctl: the board's device commands on a real control device. Opens laser_dev as given, runs
// the commands, checked whole before any runs, or reads them from standard input, and prints
// what pmd-board prints for each.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "driver/control/pmd_ioctl.h"
#include "ioctl_device.h"
#include "pmd_version.h"
#include "tools/command_layer/bash_completion.h"
#include "tools/command_layer/command_set.h"
#include "tools/command_layer/completion.h"
#include "tools/command_layer/output.h"
#include "tools/command_layer/script.h"
#include "tools/command_layer/session.h"
#include "tools/command_layer/tool_cli.h"

namespace {

// The help is printed in four parts: this text, the list from options_help_text(), usage_tail and
// command_help(). A new option or command is therefore described in its own table or code, not
// here.
const char usage_text[] =
    "Usage: pmdctl [OPTION]... [-c 'CMD; CMD...' | --script FILE | COMMAND...]\n"
    "Run the PMD driver's commands on its control device: registers by name, decoded by field,\n"
    "raw I2C, the calibration file and its values, the firmware image and download, messages\n"
    "with the PMD's firmware, any ioctl. Commands come from -c and --script, or as the words\n"
    "after the options, checked whole before any runs, or else from standard input, a line at a\n"
    "time as it arrives. On a terminal that is a shell: the line edited in place (Left, Right,\n"
    "Home, End, ^A, ^E, ^K, ^U, ^W), the history (Up, Down; kept in\n"
    "$XDG_STATE_HOME/pmdctl/history) and Tab completion of what each command takes (a second\n"
    "Tab lists the choices); ^C drops the line being typed, exit, quit or ^D leave.\n"
    "\n";

// After the options.
const char usage_tail[] =
    "\n"
    "The record's buffer address is 32 bits wide, as on the target; where pointers are wider\n"
    "pmdctl keeps its buffers below 4 GiB.\n"
    "Words are quoted as in a shell ('...', \"...\", \\); '#' starts a comment at the start of\n"
    "a word. A failed command says pmdctl: WHERE: COMMAND: why, with the driver's error lines\n"
    "of that command where the kernel log can be read (/dev/kmsg); an errno of ioctl(2) is\n"
    "named (-9 EBADF (Bad file descriptor)).\n"
    "Exit status: 0 success, 1 a command failed or the device cannot be opened, 2 usage error.\n"
    "\n";

// Reports on standard error and returns the exit status, so that main can end with it in one
// statement.
int usage_error(const std::string &message)
{
    std::fprintf(stderr, "pmdctl: %s\nTry 'pmdctl --help'.\n", message.c_str());
    return tools::exit_usage;
}

} // namespace

int main(int argc, char **argv)
{
    tools::output_set_program("pmdctl");
    pmdctl::command_line cl;
    const std::string refused = pmdctl::parse_command_line(argc, argv, cl);
    // Help and version win over a refused command line: when the parser has set either flag, the
    // refusal is dropped and the text is printed.
    if (!refused.empty() && !cl.help && !cl.version)
        return usage_error(refused);
    if (cl.help) {
        tools::print_out(std::string(usage_text) + pmdctl::options_help_text() + usage_tail + tools::command_help());
        // Asked after the printing, so that help which could not be written, to a full disk for
        // example, ends with a failure status.
        return tools::output_ok() ? tools::exit_ok : tools::exit_command_failed;
    }
    if (cl.version) {
        tools::print_out("pmdctl " PMD_VERSION "\n");
        return tools::output_ok() ? tools::exit_ok : tools::exit_command_failed;
    }
    if (!cl.error.empty())
        return usage_error(cl.error);
    // Completion prints one offer per line and returns before the device is opened, so it works
    // where there is no board.
    if (cl.completing) {
        std::string offers;
        for (const auto &word : tools::complete_line(cl.complete_text))
            offers += word + "\n";
        tools::print_out(offers);
        return tools::output_ok() ? tools::exit_ok : tools::exit_command_failed;
    }
    if (cl.bash_completion) {
        tools::print_out(tools::bash_completion({"pmdctl", pmdctl::pmdctl_options(), true, {}}));
        return tools::output_ok() ? tools::exit_ok : tools::exit_command_failed;
    }
    // The words after the options are a command, as pmd-board takes them.
    if (!cl.rest.empty())
        cl.add(tools::expand_sources(tools::commands_of_arguments(cl.rest)));
    // Tested a second time because the words in cl.rest were added after the first test.
    if (!cl.error.empty())
        return usage_error(cl.error);

    // Declared before ctx, which holds a pointer to it, so that the device is destroyed after the
    // context. It is still closed when check_script() receives that context.
    pmdctl::ioctl_device dev;
    tools::command_context ctx;
    ctx.dev = &dev;
    // What is wrong with a script is told before the device is asked for anything.
    if (cl.have_commands) {
        // A script that does not pass ends the program here with the checker's status, before any
        // of its commands has run.
        if (const int status = tools::check_script(ctx, cl.commands, cl.session); status != tools::exit_ok)
            return status;
    }
    if (const std::string error = dev.open(cl.device, cl.read_only); !error.empty()) {
        std::fprintf(stderr, "pmdctl: %s\n", error.c_str());
        return tools::exit_command_failed;
    }
    // Standard input arrives a line at a time, so it cannot be checked whole beforehand as a
    // script is; isatty() tells run_input() whether it is reading from a terminal.
    int status = cl.have_commands ? tools::run_script(ctx, cl.commands, cl.session)
                                  : tools::run_input(ctx, stdin, isatty(STDIN_FILENO) != 0, cl.session);
    if (!tools::output_ok()) {
        std::fprintf(stderr, "pmdctl: cannot write standard output\n");
        // A failed write only replaces success: 0 becomes 1, while a failure status from the
        // commands is kept.
        status = status == tools::exit_ok ? tools::exit_command_failed : status;
    }
    return status;
}
