// Where the board prints: command output on stdout, the kernel log and messages on stderr,
// colour only on a terminal unless asked otherwise.
#pragma once

#include <cstdio>
#include <string>

namespace board {

enum class colour_mode { automatic, always, never };

void output_set_colour(colour_mode mode);
// The text as it should go to the stream: escape sequences kept only where colour is on.
std::string for_stream(FILE *stream, const std::string &text);
void print_out(const std::string &text);
void print_err(const std::string &text);

} // namespace board
