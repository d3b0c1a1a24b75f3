// For the board's parts: the lines of the board trace (host/board_trace.h).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// False while there is no trace, so that a call need not build its line.
bool board_trace_on();
void board_trace_line(const std::string &line);

// A function's symbol, or ? where it has none.
std::string trace_symbol(const void *function);
// 0x and four hex digits, as a GPIO value with its flags is written.
std::string trace_hex16(uint16_t value);

} // namespace host
