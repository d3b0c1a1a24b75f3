// Where a tool writes: standard output and standard error, colour only where it is wanted, a
// failed write to standard output remembered; and the tool's name, which leads its messages.
#pragma once

#include <cstdio>
#include <string>

namespace tools {

enum class colour_mode { automatic, always, never };

// automatic: colour on a terminal, unless NO_COLOR is set or TERM is dumb.
void output_set_colour(colour_mode mode);
// The text as it should go to the stream: escape sequences kept only where colour is on.
std::string for_stream(FILE *stream, const std::string &text);
// Straight to standard output, and to standard error.
void write_out(const std::string &text);
void print_err(const std::string &text);
// False once a write to stdout has failed (a full disk, a closed pipe).
bool output_ok();

// The tool's name, which leads its messages: "pmd-board" unless set.
void output_set_program(const std::string &name);
const std::string &program_name();

} // namespace tools
