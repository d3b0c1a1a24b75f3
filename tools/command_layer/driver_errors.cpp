#include "driver_errors.h"

#include <cctype>

#include "output.h"

namespace tools {
namespace {

// A debug line says why only where no error line does, and then the last ones say it.
constexpr size_t debug_lines_told = 3;

// The function and the message of a driver line led by "[TAG NAME]": the function's name,
// blanks, then for an error ",LINE:" and for a debug line ":", blanks, the message, whose
// trailing blanks are dropped. False for any other line.
bool split_line(const std::string &line, const char *tag, bool with_line_number, std::string *function,
                std::string *message)
{
    const std::string text = for_stream(nullptr, line);
    const size_t open = text.find(tag);
    if (open == std::string::npos)
        return false;
    size_t at = text.find(']', open);
    if (at == std::string::npos)
        return false;
    auto skip_blanks = [&] {
        while (at < text.size() && text[at] == ' ')
            at++;
    };
    at++;
    skip_blanks();
    const size_t name_start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_'))
        at++;
    if (at == name_start)
        return false;
    *function = text.substr(name_start, at - name_start);
    skip_blanks();
    if (with_line_number) {
        if (at >= text.size() || text[at] != ',')
            return false;
        const size_t digits = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0)
            at++;
        if (at == digits)
            return false;
    }
    if (at >= text.size() || text[at] != ':')
        return false;
    at++;
    skip_blanks();
    size_t end = text.size();
    while (end > at && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0)
        end--;
    *message = text.substr(at, end - at);
    return true;
}

} // namespace

void add_driver_error(const std::string &line, std::string *errors)
{
    std::string function, message;
    if (split_line(line, "[ERROR ", true, &function, &message))
        *errors += (errors->empty() ? "" : "; ") + function + ": " + message;
}

bool driver_debug_line(const std::string &line, std::string *text)
{
    std::string function, message;
    if (!split_line(line, "[DBG ", false, &function, &message) || message.empty())
        return false;
    *text = function + ": " + message;
    return true;
}

std::string driver_reason(const std::vector<std::string> &lines, bool debug_lines_may_say)
{
    std::string errors;
    std::vector<std::string> debug;
    for (const std::string &line : lines) {
        add_driver_error(line, &errors);
        if (std::string text; debug_lines_may_say && driver_debug_line(line, &text))
            debug.push_back(text);
    }
    if (!errors.empty())
        return errors;
    std::string told;
    for (size_t i = debug.size() > debug_lines_told ? debug.size() - debug_lines_told : 0; i < debug.size(); i++)
        told += (told.empty() ? "" : "; ") + debug[i];
    return told;
}

} // namespace tools
