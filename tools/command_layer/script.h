// Commands as the board reads them from -c, a script or a line of input: split into words the
// way a shell splits them, and each command remembers where it was written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct script_command {
    std::vector<std::string> words;
    std::string source; // "-c", a file's name, "stdin"
    unsigned line = 0;  // from 1
    bool typed = false; // given on the command line or typed at the prompt, not read from a file

    // "FILE:LINE", for messages about the command.
    std::string where() const { return source + ":" + std::to_string(line); }
};

struct script_parse {
    std::vector<script_command> commands;
    std::string error; // "SOURCE:LINE: why", or empty
};

// Blanks separate words; ';' and newlines end a command. '...' keeps everything inside as it
// is; "..." too, except that a backslash escapes " \ and $; outside quotes a backslash keeps the
// next character and a backslash-newline joins two lines. '#' at the start of a word starts a
// comment to the end of the line. A quote left open is an error, and so is a NUL byte.
script_parse parse_script(const std::string &text, const std::string &source, unsigned first_line = 1);
// The same, for commands given on the command line or typed at the prompt (typed).
script_parse parse_typed(const std::string &text, const std::string &source, unsigned first_line = 1);

// The most a script file may hold, --script's and source's alike: far more than any script, and a
// bound, so that a device or a huge file is refused instead of read without end.
constexpr size_t script_bytes_max = size_t{16} << 20;

// The text of the script file at path into *text: an empty string, or why not, in the system's
// words ("Is a FIFO", "Is a directory", "Is larger than 16777216 bytes", "No such file or
// directory"). Only a regular file is read, and a FIFO is never waited on.
std::string read_script_file(const std::string &path, std::string *text);

// Each `source FILE` command replaced by FILE's commands (relative to the working directory, as
// a shell's source), themselves expanded, each remembering its own file and line; an error (a
// file that cannot be read or is no regular file, one parsed wrong, sources that go 16 deep or
// read more than script_bytes_max in all) leaves no commands.
script_parse expand_sources(const script_parse &parsed);

} // namespace tools
