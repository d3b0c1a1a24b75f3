#include "output.h"

#include <unistd.h>

#include <regex>

namespace board {
namespace {

colour_mode mode = colour_mode::automatic;

bool colour_on(FILE *stream)
{
    if (mode == colour_mode::automatic)
        return isatty(fileno(stream)) != 0;
    return mode == colour_mode::always;
}

} // namespace

void output_set_colour(colour_mode m)
{
    mode = m;
}

std::string for_stream(FILE *stream, const std::string &text)
{
    if (colour_on(stream))
        return text;
    static const std::regex sgr("\033\\[[0-9;]*m");
    return std::regex_replace(text, sgr, "");
}

void print_out(const std::string &text)
{
    const std::string s = for_stream(stdout, text);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

void print_err(const std::string &text)
{
    const std::string s = for_stream(stderr, text);
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

} // namespace board
