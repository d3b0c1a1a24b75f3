/*
 * Sends text to stdout or stderr, stripping colour sequences where the stream should not have
 * them. The colour mode, the shown log level and the stdout failure flag are shared by the whole
 * process. Command output goes into the JSON record while one is open, and a kernel log line
 * passes the level filter before it reaches stderr.
 */
#include "output.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "driver/core/pmd_log.h"
#include "host/kernel_log.h"
#include "json_output.h"

namespace board {
namespace {

colour_mode mode = colour_mode::automatic;
int shown_level = host::log_level_debug;
// Goes false at the first failed write and is not set back, so one check at the end of a run is
// enough.
bool stdout_ok = true;

bool colour_on(FILE *stream)
{
    // An explicit mode wins over the environment and the terminal test.
    if (mode != colour_mode::automatic)
        return mode == colour_mode::always;
    const char *no_colour = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    // An empty NO_COLOR counts as unset, and a missing TERM does not turn colour off.
    if ((no_colour != nullptr && *no_colour != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0))
        return false;
    return isatty(fileno(stream)) != 0;
}

bool write_all(FILE *stream, const std::string &text)
{
    const std::string s = for_stream(stream, text);
    const bool written = std::fwrite(s.data(), 1, s.size(), stream) == s.size();
    // The flush comes first in the expression so that it runs even after a short write; buffered
    // text may meet a full disk only here.
    return std::fflush(stream) == 0 && written;
}

} // namespace

void output_set_colour(colour_mode m)
{
    mode = m;
}

std::string for_stream(FILE *stream, const std::string &text)
{
    // A null stream means plain text whatever the mode, which is how the JSON record gets it.
    if (stream != nullptr && colour_on(stream))
        return text;
    // Matches only sequences ending in m, such as ESC[1;31m; other escape sequences stay in the
    // text.
    static const std::regex sgr("\033\\[[0-9;]*m");
    return std::regex_replace(text, sgr, "");
}

void print_out(const std::string &text)
{
    // Under --json a command's text goes into its record, which is printed whole at its end.
    if (json_record_open()) {
        json_add_output(for_stream(nullptr, text));
        return;
    }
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

void output_set_log_level(int level)
{
    shown_level = level;
    // The facility follows the shown level but stops at error, so a lower level hides error lines
    // on stderr while the facility still has them on.
    host::log_facility_set_level(PMD_LOG_ID, level < host::log_level_error ? host::log_level_error : level);
}

int output_log_level()
{
    return shown_level;
}

void mirror_kernel_log(const std::string &text)
{
    // The driver's own lines carry their level in their head; anything else is always shown.
    const bool is_debug = text.find("[DBG ") != std::string::npos && text.find("[DBG ") < 16;
    // The tag must start within the first 16 characters, so the same text further into a message
    // does not class the line.
    const bool is_error = text.find("[ERROR ") != std::string::npos && text.find("[ERROR ") < 16;
    if ((is_debug && shown_level < host::log_level_debug) || (is_error && shown_level < host::log_level_error))
        return;
    print_err(text);
}

} // namespace board
