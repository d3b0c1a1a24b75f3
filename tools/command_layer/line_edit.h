// The line editor the tools own, for a terminal where no libedit is at hand (the target's static
// pmdctl): the keys of a line being typed (the bytes of the terminal turned into keys, escape
// sequences included), the line and its cursor, the history, tab completion, and what to write to
// the terminal to show them. Nothing here reads or writes the terminal itself, so that all of it
// can be tested with keys and text alone (line_editor.cpp puts it on the terminal).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tools {

enum class key_kind {
    text,          // a character to insert
    enter,         // ^M, ^J
    backspace,     // the character before the cursor: Backspace, ^H
    erase,         // the character under the cursor: Delete
    left,          // Left, ^B
    right,         // Right, ^F
    home,          // Home, ^A
    end,           // End, ^E
    up,            // Up, ^P: the line before in the history
    down,          // Down, ^N
    tab,           // complete the word before the cursor
    kill_to_end,   // ^K
    kill_to_start, // ^U
    kill_word,     // ^W: the word before the cursor
    cancel,        // ^C: the line is dropped
    end_or_erase,  // ^D: the end of input on an empty line, else Delete
    redraw,        // ^L: clear the screen and show the line again
};

struct key {
    key_kind kind = key_kind::text;
    char ch = 0;
};

// Bytes from the terminal, one at a time, into keys: control characters, and the escape sequences
// of the arrows, Home, End and Delete as terminals send them (ESC [ A, ESC O H, ESC [ 3 ~, ESC [
// 1 ; 5 C ...). A sequence it does not know, or one too long to be any it knows, is dropped whole.
class key_decoder {
public:
    // True, with *k, once the byte ends a key.
    bool feed(unsigned char byte, key *k);
    // Inside an escape sequence: the next byte belongs to it, if it comes soon.
    bool in_sequence() const { return state_ != state::plain; }
    // A lone ESC (or a sequence cut short): dropped.
    void reset() { state_ = state::plain; }

private:
    enum class state { plain, escape, csi, ss3, too_long };
    state state_ = state::plain;
    std::string params_;
};

// The lines typed before, oldest first, as a history file keeps them: libedit's format, so that
// either editor reads what the other wrote (a first line _HiStOrY_V2_, blanks and backslashes
// written as \040 and \\, other unprintable bytes as \ooo).
struct line_history {
    std::vector<std::string> lines;
    size_t max_lines = 1000;

    void add(const std::string &line); // not an empty line, nor the line just before again
    std::string file_text() const;
    void load(const std::string &text);
};

class line_edit {
public:
    enum class outcome { editing, done, cancelled, end_of_input };
    // complete: the words the word before the cursor may become, given the line up to the cursor.
    line_edit(const line_history *history, std::function<std::vector<std::string>(const std::string &)> complete);

    outcome press(const key &k);
    const std::string &line() const { return line_; }
    size_t cursor() const { return cursor_; }

    // What to write to the terminal to show the prompt and the line as they are now, the cursor in
    // its place, where the terminal last showed what this returned before (the first time: the
    // start of a line). A line longer than the terminal's width wraps; what a second Tab lists
    // comes first, below the line, and the line is shown again after it.
    std::string screen(const std::string &prompt, unsigned columns);

private:
    void insert(const std::string &text);
    void erase_range(size_t from, size_t to);
    void complete();
    void recall(size_t index);

    const line_history *history_;
    std::function<std::vector<std::string>(const std::string &)> complete_;
    std::string line_;
    size_t cursor_ = 0;
    size_t recalled_;          // the history line shown, history size for the line being typed
    std::string typed_;        // the line being typed, kept while the history is shown
    bool tab_before_ = false;         // the key before this one was a Tab
    std::vector<std::string> listed_; // what a second Tab lists, to show below the line
    bool clear_screen_ = false;
    unsigned cursor_row_ = 0; // the row of the line the terminal's cursor is on, from its first
    unsigned shown_rows_ = 1; // the rows the line took when it was last shown
};

} // namespace tools
