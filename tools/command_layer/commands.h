// The command layer pmd-board and pmdctl share: a command is words, run on a device (device.h)
// or checked only; its status, the message of a usage error or a failure, and the table of
// commands a tool offers, the device commands and its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_help.h"

namespace tools {

class device;

enum class command_status { ok, failed, usage };

using words = std::vector<std::string>;

struct command_context {
    device *dev = nullptr;   // the control device the commands use
    bool check_only = false; // read and check the words, names included, and do nothing
    bool leave = false;      // exit or quit has run: the session ends after it
    bool omit_driver_lines = false; // the failure's message says all: no driver lines after it
    // A command that replaces a file or the PMD's firmware asks first (confirm.h): -y answered
    // every question; the input is a terminal a question can be asked on; the command running
    // now was typed there or given on the command line, and may ask.
    bool assume_yes = false;
    bool terminal = false;
    bool may_ask = false;
};

// ^C on a terminal, from its signal handler (async-signal-safe): the running command stops before
// its next request, and what else was asked with it does not run.
void interrupt_request();
bool interrupt_pending();
void interrupt_clear();

struct command {
    const char *verb;
    command_status (*run)(command_context &ctx, const words &w);
};

// A tool's own commands beside the device commands, and their forms for help; set once at start.
void set_tool_commands(const command *first, size_t count, command_forms forms);

// Runs one command given as words, or with check_only only checks it: status usage for words
// that are no command, failed for a command that ran and failed. Its output goes to stdout; the
// why of a usage or a failure is kept for the caller (take_command_message).
command_status run_command(command_context &ctx, const words &w);
// True for a command that works on the control device.
bool is_device_command(const std::string &verb);
// The commands, for --help and the help command; one command's forms with their examples.
std::string command_help();
std::string command_help(const std::string &verb);
// Every command's first word, for completion.
std::vector<std::string> command_verbs();

// For the commands: the usage message, then status usage; what failed with the request's result
// (-1: the driver failed it; another negative number: an errno; positive: bytes not copied),
// then status failed; a failure told in words.
command_status usage_error(const std::string &message);
command_status command_failed(const std::string &what, long result);
command_status command_failed(const std::string &why);
// A failed request whose reason the tool knows from the driver's tables or the host's files
// ("message 1 has no length in the driver", "/data/pmd_reg holds 284 bytes, fewer than the 300
// asked"): told on every device alike, followed by the driver's error lines only.
command_status command_failed(const std::string &what, long result, const std::string &reason);
// What the last usage_error or command_failed said, taken once.
std::string take_command_message();
// Of the last command_failed: its request's result (0 for a failure told in words), and whether
// the tool told the reason.
long last_failed_result();
bool last_reason_known();
// A request's result in words: "failed (-1)", "-16 EBUSY (Device or resource busy)", "4 bytes not
// copied".
std::string result_text(long result);
// A command number as the ioctl commands name it: "ioctl 0x400C4F0C".
std::string ioctl_label(uint64_t number);
// A negative errno in words, as a kernel's caller sees it: "-16 EBUSY (Device or resource busy)".
std::string errno_text(long result);

} // namespace tools
