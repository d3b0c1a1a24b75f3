#include "line_editor.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "board_commands.h"
#include "output.h"
#include "register_names.h"

#ifdef PMD_BOARD_HAVE_EDITLINE
#include <editline/readline.h>
#endif

namespace board {

std::vector<std::string> completions(const std::string &prefix, bool first_word)
{
    std::vector<std::string> names;
    auto offer = [&](const std::string &name) {
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    };
    if (first_word) {
        for (const auto &verb : command_verbs())
            offer(verb);
        return names;
    }
    for (const char *word : {"read", "write", "field", "dump", "get", "set", "reg", "iram", "dram", "fw", "debug", "error",
                             "off", "rx-power", "tx-power", "laser-temp", "init-tx", "init-rx", "init-params"})
        offer(word);
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        const std::string block = (*b)->name;
        offer(block);
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            const std::string reg_name = block + "." + reg->name;
            offer(reg_name);
            // Fields only once their register is typed, so that a register's list stays short.
            if (prefix.size() > reg_name.size() && prefix.compare(0, reg_name.size() + 1, reg_name + ".") == 0) {
                for (uint32_t f = 0; f < reg->field_count; f++)
                    offer(reg_name + "." + reg->fields[f]->name);
            }
        }
    }
    return names;
}

#ifdef PMD_BOARD_HAVE_EDITLINE
namespace {

std::vector<std::string> matches;

char *next_match(const char *, int state)
{
    static size_t next;
    if (state == 0)
        next = 0;
    return next < matches.size() ? strdup(matches[next++].c_str()) : nullptr;
}

char **complete(const char *text, int start, int)
{
    matches = completions(text, start == 0 || std::string(rl_line_buffer, static_cast<size_t>(start)).find_first_not_of(" \t") ==
                                                  std::string::npos);
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, next_match);
}

std::string history_path()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    if (state != nullptr && *state != '\0')
        return std::string(state) + "/" + program_name() + "/history";
    return home != nullptr && *home != '\0' ? std::string(home) + "/.local/state/" + program_name() + "/history"
                                            : std::string();
}

} // namespace
#endif

line_editor::line_editor(FILE *in, bool terminal) : in_(in), editing_(false), terminal_(terminal)
{
#ifdef PMD_BOARD_HAVE_EDITLINE
    if (terminal && in == stdin) {
        editing_ = true;
        rl_readline_name = program_name().c_str();
        rl_attempted_completion_function = complete;
        using_history();
        if (const std::string path = history_path(); !path.empty())
            read_history(path.c_str());
    }
#endif
}

line_editor::~line_editor()
{
#ifdef PMD_BOARD_HAVE_EDITLINE
    if (editing_) {
        if (const std::string path = history_path(); !path.empty()) {
            std::error_code ignored; // a history that cannot be kept is no reason to fail
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
            write_history(path.c_str());
        }
    }
#endif
}

bool line_editor::read_line(std::string *line)
{
#ifdef PMD_BOARD_HAVE_EDITLINE
    if (editing_) {
        char *text = readline("pmd-board> ");
        if (text == nullptr) {
            print_err("\n");
            return false;
        }
        *line = text;
        if (*text != '\0')
            add_history(text);
        std::free(text);
        return true;
    }
#endif
    if (terminal_)
        print_err("pmd-board> ");
    line->clear();
    for (int c; (c = std::fgetc(in_)) != EOF;) {
        if (c == '\n')
            return true;
        line->push_back(static_cast<char>(c));
    }
    if (terminal_)
        print_err("\n");
    return !line->empty();
}

} // namespace board
