#include "line_editor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "board_commands.h"
#include "commands.h"
#include "completion.h"
#include "output.h"
#include "register_names.h"
#include "state_dir.h"

#ifdef PMD_BOARD_HAVE_EDITLINE
#include <editline/readline.h>
#endif

namespace board {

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
    matches = complete_line(std::string(rl_line_buffer, static_cast<size_t>(start)) + text);
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, next_match);
}

std::string history_path()
{
    const std::string dir = state_dir();
    return dir.empty() ? dir : dir + "/history";
}

} // namespace
#endif

namespace {

// ^C wakes the key reader through a pipe of its own: the signal may come while the line editor
// is not waiting in a read, or be taken by another thread of the board.
int wake_pipe[2] = {-1, -1};

void on_interrupt(int)
{
    interrupt_request();
    if (wake_pipe[1] >= 0) {
        const int saved = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], "", 1);
        errno = saved;
    }
}

} // namespace

#ifdef PMD_BOARD_HAVE_EDITLINE
namespace {

bool line_cancelled = false;

void drain_wake_pipe()
{
    char bytes[64];
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

// The line editor's keys, read here so that a ^C cancels the line being typed: the line is
// ended, and then dropped.
int read_key(FILE *in)
{
    for (;;) {
        if (interrupt_pending()) {
            interrupt_clear();
            line_cancelled = true;
            print_err("^C");
            return '\n';
        }
        struct pollfd waits[2] = {{fileno(in), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        if (::poll(waits, wake_pipe[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return EOF;
        }
        if (waits[1].revents != 0) {
            drain_wake_pipe();
            continue;
        }
        unsigned char c = 0;
        const ssize_t got = ::read(fileno(in), &c, 1);
        if (got == 1)
            return c;
        if (got < 0 && errno == EINTR)
            continue;
        return EOF;
    }
}

} // namespace
#endif

line_editor::line_editor(FILE *in, bool terminal) : in_(in), editing_(false), terminal_(terminal)
{
    if (terminal) {
        if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            wake_pipe[0] = wake_pipe[1] = -1;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGINT, &action, &previous_interrupt_);
        handling_interrupt_ = true;
    }
#ifdef PMD_BOARD_HAVE_EDITLINE
    if (terminal && in == stdin) {
        editing_ = true;
        rl_readline_name = program_name().c_str();
        rl_attempted_completion_function = complete;
        // The keys come through read_key, and ^C is this shell's, not the line editor's.
        rl_catch_signals = 0;
        rl_getc_function = read_key;
        using_history();
        history_ = history_path();
        if (!history_.empty()) {
            std::error_code ignored; // a history that cannot be kept is no reason to fail
            std::filesystem::create_directories(std::filesystem::path(history_).parent_path(), ignored);
            read_history(history_.c_str());
        }
    }
#endif
}

line_editor::~line_editor()
{
#ifdef PMD_BOARD_HAVE_EDITLINE
    if (editing_ && !history_.empty())
        write_history(history_.c_str());
#endif
    if (handling_interrupt_)
        sigaction(SIGINT, &previous_interrupt_, nullptr);
}

bool line_editor::read_line(std::string *line)
{
#ifdef PMD_BOARD_HAVE_EDITLINE
    if (editing_) {
        line_cancelled = false;
        char *text = readline((program_name() + "> ").c_str());
        if (text == nullptr) {
            print_err("\n");
            return false;
        }
        *line = line_cancelled ? std::string() : std::string(text);
        // Kept at once, so that a session that ends any way at all has its lines.
        if (!line->empty()) {
            add_history(text);
            if (!history_.empty())
                write_history(history_.c_str());
        }
        std::free(text);
        return true;
    }
#endif
    if (terminal_)
        print_err(program_name() + "> ");
    line->clear();
    for (;;) {
        const int c = std::fgetc(in_);
        if (c == EOF && std::ferror(in_) && errno == EINTR && interrupt_pending()) {
            std::clearerr(in_);
            interrupt_clear();
            print_err("^C\n");
            line->clear();
            return true;
        }
        if (c == EOF)
            break;
        if (c == '\n')
            return true;
        line->push_back(static_cast<char>(c));
    }
    if (terminal_)
        print_err("\n");
    return !line->empty();
}

} // namespace board
