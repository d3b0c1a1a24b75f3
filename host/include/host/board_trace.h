// The board trace: a line for each call the driver makes into board support (board parameters,
// GPIO, external interrupts), the GPON stack and the data path, and for each call the board
// makes into the driver when its alarm comes (the interrupt handler, the GPON stack's callback),
// in the order the calls are made:
//
//   NAME ARG... -> RESULT [OUT=VALUE]...   the driver calls the board; OUT=VALUE is what the
//                                          board stored through a pointer argument
//   > NAME ARG...                          the board calls the driver; what the driver calls
//   < NAME ARG... -> RESULT                in turn comes between the two lines
//
// Numbers are decimal, except a GPIO value with its flags (0x and four hex digits) and a word
// of the data path's attribute (0x and eight); a function is named by its symbol (null for a
// null pointer, ? for one without a symbol), a data-path handle by what it is ("system", or ?
// for a handle the board never gave).
#pragma once

#include <string>

namespace host {

// Empty path: no trace. False when the file cannot be opened.
bool board_trace_set(const std::string &path);
void board_trace_close();
// False once a line of the trace set last could not be written, or the file not closed.
bool board_trace_ok();

} // namespace host
