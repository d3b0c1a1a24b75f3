// Lines of the tool's input: from a terminal with the tool's prompt, line editing, history and tab
// completion of what each command takes at each place (completion.h), by libedit where the tool
// was built with it and by the tool's own editor (line_edit.h) elsewhere; otherwise read as they
// arrive.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <string>
#include <vector>

#include "line_edit.h"

namespace tools {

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
    bool read_own(std::string *line);
    void keep_history(const std::string &line);

    FILE *in_;
    bool editing_ = false; // libedit's, or the tool's own
    bool terminal_;
    std::string history_; // the history file, or empty
    line_history own_history_;
    bool handling_interrupt_ = false;
    struct sigaction previous_interrupt_ {};
};

} // namespace tools
