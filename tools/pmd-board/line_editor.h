// Lines of the board's input: from a terminal with a prompt, line editing, history and tab
// completion of what each command takes at each place (completion.h), where the board was built
// with libedit; otherwise read as they arrive.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

namespace board {

class line_editor {
public:
    line_editor(FILE *in, bool terminal);
    ~line_editor();
    line_editor(const line_editor &) = delete;
    line_editor &operator=(const line_editor &) = delete;

    // False at the end of input. On a terminal ^C cancels the line being typed, which comes back
    // empty; each line is added to the history, and the history file written, at once.
    bool read_line(std::string *line);

private:
    FILE *in_;
    bool editing_;
    bool terminal_;
    std::string history_; // the history file, or empty
    bool handling_interrupt_ = false;
    struct sigaction previous_interrupt_ {};
};


} // namespace board
