// What a command is, for every part of the command layer and for each tool's own commands: its
// words, the context it runs in, its status, and the row of a tool's table that says how it is
// called, what help shows of it, what Tab completes and which request it makes of the device.
// Types only: the table of the commands a tool offers, and the call that runs one, are
// command_set.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Runs a verb's words (all of them, the verb first), or with check_only only checks them.
using command_runner = command_status (*)(command_context &ctx, const words &w);

// The request a row makes of the control device: its command number (PMD_IOCTL_*), and for a
// request whose argument is a buffer rather than a record, the buffer's size (0: the argument is
// 0) and whether the request leaves a 32-bit word there that the command prints.
struct device_call {
    unsigned int number = 0; // 0: the row makes no request of its own
    uint8_t arg_bytes = 0;
    bool prints_word = false;
};

// One way of calling a command: a row of a tool's table. What help shows is the verb, the sub and
// the arguments; what Tab completes at each argument follows from the argument's word (CLIENT,
// REG, REG.FIELD, BLOCK, FILE, @PATH, COMMAND..., a choice of words such as reg|fw or
// [ro|wo|rw]; completion.h), unless the row says otherwise.
struct command_row {
    const char *verb = nullptr;  // the first word
    const char *alias = nullptr; // another first word with the same row (quit for exit), or null
    const char *sub = nullptr;   // the second word, alternatives split by '|', or null
    const char *args = "";       // the words after verb and sub, as help shows them
    const char *summary = "";    // what it does
    const char *example = nullptr; // a whole command, or null
    command_runner run = nullptr;  // the verb's runner, the same for each of its rows; null for a
                                   // word read where commands are read (source: script.h)
    device_call call{};            // the request it makes of the control device
    const char *completes = nullptr; // the arguments as Tab completes them, where not args
    std::string (*more)() = nullptr; // what help adds after the verb's rows (the driver's messages)
};

struct command_table {
    const command_row *first = nullptr;
    size_t count = 0;
};

template <size_t n> constexpr command_table table_of(const command_row (&rows)[n])
{
    return {rows, n};
}

} // namespace tools
