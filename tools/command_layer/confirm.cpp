#include "confirm.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "command_result.h"
#include "interrupt.h"
#include "output.h"

namespace tools {
namespace {

// A line from the terminal, read a byte at a time so that nothing after it is taken from the
// line editor, which reads the same descriptor; false at the end of input or on ^C.
bool read_answer(std::string *answer)
{
    answer->clear();
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR && !interrupt_pending())
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        *answer += c;
    }
}

} // namespace

bool confirmed(command_context &ctx, const std::string &what, const std::string &question)
{
    if (!ctx.may_ask || ctx.check_only)
        return true;
    print_err(program_name() + ": " + what + "\n" + question + " [y/N] ");
    std::string answer;
    if (!read_answer(&answer)) {
        print_err("\n");
        return false;
    }
    for (char &c : answer)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer == "y" || answer == "yes";
}

command_status declined(const std::string &verb)
{
    return command_failed(verb + ": not done: the answer was no (-y answers yes)");
}

} // namespace tools
