// The tools' own line editor, key by key: what the terminal's bytes become, what each key does to
// the line, the history and completion, the history file, and what is written to show it all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_layer/line_edit.h"

namespace {

using tools::key;
using tools::key_kind;
using tools::line_edit;

std::vector<key_kind> kinds_of(const std::string &bytes)
{
    tools::key_decoder decoder;
    std::vector<key_kind> kinds;
    for (const char c : bytes) {
        key k;
        if (decoder.feed(static_cast<unsigned char>(c), &k))
            kinds.push_back(k.kind);
    }
    return kinds;
}

TEST(LineEdit, TheTerminalsBytesBecomeKeys)
{
    const struct {
        std::string bytes;
        std::vector<key_kind> kinds;
    } cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {key_kind::up, key_kind::down, key_kind::right, key_kind::left}},
        {"\x1bOH\x1bOF\x1b[H\x1b[F", {key_kind::home, key_kind::end, key_kind::home, key_kind::end}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[3~", {key_kind::home, key_kind::end, key_kind::home, key_kind::end, key_kind::erase}},
        {"\x1b[1;5C\x1b[5~a", {key_kind::right, key_kind::text}}, // ctrl-Right as Right; Page Up dropped
        {"\x01\x02\x03\x04\x05\x06\x08\x09\x0b\x0c\x0e\x10\x15\x17\x7f",
         {key_kind::home, key_kind::left, key_kind::cancel, key_kind::end_or_erase, key_kind::end, key_kind::right,
          key_kind::backspace, key_kind::tab, key_kind::kill_to_end, key_kind::redraw, key_kind::down, key_kind::up,
          key_kind::kill_to_start, key_kind::kill_word, key_kind::backspace}},
        {std::string("\r\n\0\x1a", 4), {key_kind::enter, key_kind::enter}},
        {"\x1bxy", {key_kind::text}},                                       // Alt-x is dropped, y stays
        {"\x1b[" + std::string(40, '1') + "Cz", {key_kind::text}}, // a sequence past its bound, dropped whole
    };
    for (const auto &c : cases)
        EXPECT_EQ(kinds_of(c.bytes), c.kinds) << c.bytes.size() << " bytes";
}

// Keys pressed on an editor: text is typed, each other byte is a key of its kind.
void press(line_edit &edit, const std::string &keys)
{
    tools::key_decoder decoder;
    for (const char c : keys) {
        key k;
        if (decoder.feed(static_cast<unsigned char>(c), &k))
            edit.press(k);
    }
}

TEST(LineEdit, KeysEditTheLineAtTheCursor)
{
    const struct {
        std::string keys;
        std::string line;
        size_t cursor;
    } cases[] = {
        {"reg read", "reg read", 8},
        {"reg rad\x1b[D\x1b[De", "reg read", 6},
        {"eg read\x01r", "reg read", 1},
        {"reg read\x01\x05!", "reg read!", 9},
        {"reg read XY\x7f\x08", "reg read ", 9},
        {"reg read XY\x1b[D\x1b[D\x1b[3~", "reg read Y", 9},
        {"reg read XY\x01\x04", "eg read XY", 0},
        {"reg read CRT  \x17", "reg read ", 9},
        {"reg read CRT\x1b[D\x1b[D\x1b[D\x15", "CRT", 0},
        {"reg read CRT\x01\x06\x06\x06\x0b", "reg", 3},
        {"\x1b[D\x7f\x01\x1b[3~x", "x", 1}, // nothing to move past or erase: nothing changes
    };
    for (const auto &c : cases) {
        line_edit edit(nullptr, nullptr);
        press(edit, c.keys);
        EXPECT_EQ(edit.line(), c.line) << c.keys;
        EXPECT_EQ(edit.cursor(), c.cursor) << c.keys;
    }
}

TEST(LineEdit, EnterCancelAndTheEndOfInputEndTheLine)
{
    line_edit typed(nullptr, nullptr);
    press(typed, "echo hi");
    EXPECT_EQ(typed.press({key_kind::enter, 0}), line_edit::outcome::done);
    EXPECT_EQ(typed.line(), "echo hi");
    line_edit cancelled(nullptr, nullptr);
    press(cancelled, "echo hi");
    EXPECT_EQ(cancelled.press({key_kind::cancel, 0}), line_edit::outcome::cancelled);
    line_edit empty(nullptr, nullptr);
    EXPECT_EQ(empty.press({key_kind::end_or_erase, 0}), line_edit::outcome::end_of_input);
}

// Up goes back through the history, Down forward to the line being typed, which is kept.
TEST(LineEdit, TheHistoryIsWalkedAndTheTypedLineKept)
{
    tools::line_history history;
    history.add("echo a");
    history.add("echo b");
    line_edit edit(&history, nullptr);
    press(edit, "partial");
    const struct {
        std::string keys;
        std::string line;
    } steps[] = {{"\x1b[A", "echo b"}, {"\x10", "echo a"}, {"\x1b[A", "echo a"}, {"\x1b[B", "echo b"},
                 {"\x0e", "partial"}, {"\x1b[B", "partial"}, {"\x1b[A!", "echo b!"}};
    for (const auto &s : steps) {
        press(edit, s.keys);
        EXPECT_EQ(edit.line(), s.line) << s.keys;
        EXPECT_EQ(edit.cursor(), s.line.size()) << s.keys;
    }
}

TEST(LineEdit, TheHistoryFileIsLibeditsFormat)
{
    tools::line_history history;
    for (const char *line : {"reg read CRT.CPU_STATUS", "", "echo a\\b\tc", "echo a\\b\tc", "x"})
        history.add(line);
    EXPECT_EQ(history.file_text(), "_HiStOrY_V2_\nreg\\040read\\040CRT.CPU_STATUS\necho\\040a\\\\b\\011c\nx\n");
    tools::line_history read;
    read.load(history.file_text());
    EXPECT_EQ(read.lines, history.lines);
    // A line libedit wrote, and a backslash that escapes nothing.
    read.load("_HiStOrY_V2_\nmsg\\040get\\0400\nodd\\q\n");
    EXPECT_EQ(read.lines, (std::vector<std::string>{"msg get 0", "odd\\q"}));
    tools::line_history bounded;
    bounded.max_lines = 2;
    for (const char *line : {"a", "b", "c"})
        bounded.add(line);
    EXPECT_EQ(bounded.lines, (std::vector<std::string>{"b", "c"}));
}

// What the completion is asked, and what Tab makes of its answer.
TEST(LineEdit, TabCompletesTheWordBeforeTheCursor)
{
    std::vector<std::string> asked;
    auto offers = [&asked](const std::string &before) -> std::vector<std::string> {
        asked.push_back(before);
        if (before.rfind("reg read CRT.CPU", 0) == 0)
            return {"CRT.CPU_STATUS"};
        if (before == "reg read crt." || before == "reg read crt.c")
            return {"CRT.CPU_STATUS", "CRT.CRT_PARAM"};
        if (before == "re")
            return {"reg", "regfile", "regmap"};
        if (before == "source d")
            return {"dir/"};
        return {};
    };
    const struct {
        std::string keys;
        std::string line;
    } cases[] = {
        {"reg read CRT.CPU\t", "reg read CRT.CPU_STATUS "},
        {"reg read crt.\t", "reg read CRT.C"}, // what both start with, in the names' own case
        {"reg read crt.c\t", "reg read CRT.C"},
        {"re\t", "reg"},
        {"source d\t", "source dir/"},
        {"nothing\t", "nothing"},
        {"reg read CRT.CPU foo\x01\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\t", "reg read CRT.CPU_STATUS  foo"},
    };
    for (const auto &c : cases) {
        line_edit edit(nullptr, offers);
        press(edit, c.keys);
        EXPECT_EQ(edit.line(), c.line) << c.keys;
    }
    EXPECT_EQ(asked.back(), "reg read CRT.CPU");
}

TEST(LineEdit, ASecondTabListsTheOffersBelowTheLine)
{
    auto offers = [](const std::string &) -> std::vector<std::string> { return {"regfile", "regmap", "reg"}; };
    line_edit edit(nullptr, offers);
    EXPECT_EQ(edit.screen("p> ", 80), "\r\033[Jp> \r\033[3C");
    press(edit, "reg\t");
    EXPECT_EQ(edit.screen("p> ", 80), "\r\033[Jp> reg\r\033[6C");
    press(edit, "\t");
    // In columns down, then across, as ls lists: two fit in 20.
    EXPECT_EQ(edit.screen("p> ", 20), "\r\nregfile  reg\r\nregmap\r\n\033[Jp> reg\r\033[6C");
    press(edit, "\t");
    EXPECT_NE(edit.screen("p> ", 80).find("\r\nregfile  regmap   reg\r\n\033[Jp> reg"), std::string::npos);
}

// A line longer than the terminal wraps: the cursor goes back to the first row before the line is
// written again, and to its place after.
TEST(LineEdit, ALongLineWrapsAndTheCursorFindsItsPlace)
{
    line_edit edit(nullptr, nullptr);
    press(edit, "abcdefghijkl"); // 3 + 12 = 15 columns on a terminal of 10
    EXPECT_EQ(edit.screen("p> ", 10), "\r\033[Jp> abcdefghijkl\r\033[5C");
    press(edit, "\x01");
    EXPECT_EQ(edit.screen("p> ", 10), "\033[1A\r\033[Jp> abcdefghijkl\033[1A\r\033[3C");
    press(edit, "\x05");
    EXPECT_EQ(edit.screen("p> ", 10), "\r\033[Jp> abcdefghijkl\r\033[5C");
    press(edit, "\x08\x08\x08\x08\x08"); // 10 columns exactly: the cursor is moved to the next row
    EXPECT_EQ(edit.screen("p> ", 10), "\033[1A\r\033[Jp> abcdefg\r\n\r");
}

} // namespace
