#include "streams.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tools {
namespace {

colour_mode mode = colour_mode::automatic;
std::string program = "pmd-board";
bool stdout_ok = true;

// Whether a standard stream is a terminal is asked once: the kernel log's mirror asks at every
// line, and each asking is a system call.
bool is_terminal(FILE *stream)
{
    static int standard[3] = {-1, -1, -1};
    const int fd = fileno(stream);
    if (fd < 0 || fd > 2)
        return isatty(fd) != 0;
    if (standard[fd] < 0)
        standard[fd] = isatty(fd) != 0;
    return standard[fd] != 0;
}

bool colour_on(FILE *stream)
{
    if (mode != colour_mode::automatic)
        return mode == colour_mode::always;
    const char *no_colour = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    if ((no_colour != nullptr && *no_colour != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0))
        return false;
    return is_terminal(stream);
}

// Every colour sequence, ESC [ digits and semicolons m, taken out; anything else kept as it is.
// By hand rather than by std::regex, which cost the mirror most of its time at every line.
std::string without_sgr(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';'))
                end++;
            if (end < text.size() && text[end] == 'm') {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool write_all(FILE *stream, const std::string &text)
{
    const std::string s = for_stream(stream, text);
    const bool written = std::fwrite(s.data(), 1, s.size(), stream) == s.size();
    return std::fflush(stream) == 0 && written;
}

} // namespace

void output_set_colour(colour_mode m)
{
    mode = m;
}

std::string for_stream(FILE *stream, const std::string &text)
{
    if (stream != nullptr && colour_on(stream))
        return text;
    return without_sgr(text);
}

void write_out(const std::string &text)
{
    if (!write_all(stdout, text))
        stdout_ok = false;
}

void print_err(const std::string &text)
{
    write_all(stderr, text);
}

bool output_ok()
{
    return stdout_ok;
}

void output_set_program(const std::string &name)
{
    program = name;
}

const std::string &program_name()
{
    return program;
}

} // namespace tools
