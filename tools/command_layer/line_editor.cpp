#include "line_editor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "command_set.h"
#include "completion.h"
#include "interrupt.h"
#include "output.h"
#include "state_dir.h"
#include "user_input/bounded_file.h"

#ifdef PMD_LINE_EDITOR_LIBEDIT
#include <editline/readline.h>
#endif

namespace tools {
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

void drain_wake_pipe()
{
    char bytes[64];
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

constexpr int key_interrupted = -2;
constexpr int key_timed_out = -3;

// A byte typed on the terminal; EOF at the end of input, key_interrupted on ^C's signal (not ^C
// typed in raw mode, which is a byte), key_timed_out when none comes within timeout_ms (-1: wait).
int read_key(int fd, int timeout_ms)
{
    for (;;) {
        if (interrupt_pending()) {
            interrupt_clear();
            return key_interrupted;
        }
        struct pollfd waits[2] = {{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        const int ready = ::poll(waits, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return EOF;
        if (ready == 0)
            return key_timed_out;
        if (waits[1].revents != 0) {
            drain_wake_pipe();
            continue;
        }
        unsigned char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got == 1)
            return c;
        if (got < 0 && errno == EINTR)
            continue;
        return EOF;
    }
}

std::string history_path()
{
    const std::string dir = state_dir();
    return dir.empty() ? dir : dir + "/history";
}

// The directories of a path, made as mkdir -p makes them; a history that cannot be kept is no
// reason to fail.
void make_parents(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

unsigned terminal_columns(int fd)
{
    struct winsize size {};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// The terminal as the line editor needs it while a line is typed: every key at once, nothing
// echoed, ^C and ^Z keys of the editor's own; as it was again once the line is done.
class raw_terminal {
public:
    explicit raw_terminal(int fd) : fd_(fd)
    {
        if (::tcgetattr(fd, &saved_) != 0)
            return;
        struct termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        set_ = ::tcsetattr(fd, TCSADRAIN, &raw) == 0;
    }
    ~raw_terminal()
    {
        if (set_)
            ::tcsetattr(fd_, TCSADRAIN, &saved_);
    }
    raw_terminal(const raw_terminal &) = delete;
    raw_terminal &operator=(const raw_terminal &) = delete;

private:
    int fd_;
    struct termios saved_ {};
    bool set_ = false;
};

// What an escape sequence's next byte may take to come, before a lone ESC is taken as one.
constexpr int sequence_wait_ms = 50;

} // namespace

#ifdef PMD_LINE_EDITOR_LIBEDIT
namespace {

std::vector<std::string> matches;
bool line_cancelled = false;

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

// libedit's keys, read here so that a ^C cancels the line being typed: the line is ended, and
// then dropped.
int libedit_key(FILE *in)
{
    const int c = read_key(fileno(in), -1);
    if (c == key_interrupted) {
        line_cancelled = true;
        print_err("^C");
        return '\n';
    }
    return c;
}

} // namespace
#endif

line_editor::line_editor(FILE *in, bool terminal) : in_(in), terminal_(terminal)
{
    if (!terminal)
        return;
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previous_interrupt_);
    handling_interrupt_ = true;
    if (in != stdin)
        return;
    editing_ = true;
    history_ = history_path();
    if (!history_.empty())
        make_parents(history_);
#ifdef PMD_LINE_EDITOR_LIBEDIT
    rl_readline_name = program_name().c_str();
    rl_attempted_completion_function = complete;
    // The keys come through libedit_key, and ^C is this shell's, not the line editor's.
    rl_catch_signals = 0;
    rl_getc_function = libedit_key;
    using_history();
    if (!history_.empty())
        read_history(history_.c_str());
#else
    std::string text;
    if (!history_.empty() && user_input::read_bounded_file(history_, size_t{4} << 20, &text).empty())
        own_history_.load(text);
#endif
}

line_editor::~line_editor()
{
    if (handling_interrupt_)
        sigaction(SIGINT, &previous_interrupt_, nullptr);
}

// Kept at once, so that a session that ends any way at all has its lines.
void line_editor::keep_history(const std::string &line)
{
    if (line.empty())
        return;
#ifdef PMD_LINE_EDITOR_LIBEDIT
    add_history(line.c_str());
    if (!history_.empty())
        write_history(history_.c_str());
#else
    own_history_.add(line);
    if (history_.empty())
        return;
    // A new file beside the old one, renamed over it: an interrupted write leaves the old whole.
    const std::string beside = history_ + ".new";
    const std::string text = own_history_.file_text();
    const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) == 0 && written)
        ::rename(beside.c_str(), history_.c_str());
    else
        ::unlink(beside.c_str());
#endif
}

// The tool's own editor: the terminal in raw mode while the line is typed, each key through
// line_edit, the screen rewritten after each.
bool line_editor::read_own(std::string *line)
{
    const int fd = fileno(in_);
    const std::string prompt = program_name() + "> ";
    line_edit edit(&own_history_, [](const std::string &before) { return complete_line(before); });
    key_decoder decoder;
    raw_terminal raw(fd);
    print_err(edit.screen(prompt, terminal_columns(fd)));
    for (;;) {
        const int c = read_key(fd, decoder.in_sequence() ? sequence_wait_ms : -1);
        if (c == key_timed_out) {
            decoder.reset();
            continue;
        }
        if (c == EOF) {
            print_err("\r\n");
            return false;
        }
        key k;
        if (c == key_interrupted)
            k.kind = key_kind::cancel;
        else if (!decoder.feed(static_cast<unsigned char>(c), &k))
            continue;
        const line_edit::outcome outcome = edit.press(k);
        if (outcome == line_edit::outcome::end_of_input) {
            print_err("\r\n");
            return false;
        }
        if (outcome == line_edit::outcome::cancelled) {
            print_err(edit.screen(prompt, terminal_columns(fd)) + "^C\r\n");
            line->clear();
            return true;
        }
        if (outcome == line_edit::outcome::done) {
            print_err(edit.screen(prompt, terminal_columns(fd)) + "\r\n");
            *line = edit.line();
            keep_history(*line);
            return true;
        }
        print_err(edit.screen(prompt, terminal_columns(fd)));
    }
}

bool line_editor::read_line(std::string *line)
{
    if (editing_) {
#ifdef PMD_LINE_EDITOR_LIBEDIT
        line_cancelled = false;
        char *text = readline((program_name() + "> ").c_str());
        if (text == nullptr) {
            print_err("\n");
            return false;
        }
        *line = line_cancelled ? std::string() : std::string(text);
        std::free(text);
        keep_history(*line);
        return true;
#else
        return read_own(line);
#endif
    }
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

} // namespace tools
