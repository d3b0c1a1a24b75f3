/*
 * Picks the function name and message out of a driver log line by regular expression, after
 * for_stream has prepared the line.
 */
#include "driver_errors.h"

#include <regex>

#include "output.h"

namespace board {

void add_driver_error(const std::string &line, std::string *errors)
{
    // "[ERROR PMD] foo,12: bad length" gives "foo: bad length": the line number is matched but not
    // captured, and trailing blanks are dropped.
    static const std::regex error_line("\\[ERROR [^\\]]*\\] *([A-Za-z0-9_]+) *,[0-9]+: *(.*?)\\s*$");
    const std::string text = for_stream(nullptr, line);
    std::smatch m;
    if (std::regex_search(text, m, error_line))
        *errors += (errors->empty() ? "" : "; ") + m[1].str() + ": " + m[2].str();
}

bool driver_debug_line(const std::string &line, std::string *text)
{
    static const std::regex debug_line("\\[DBG [^\\]]*\\] *([A-Za-z0-9_]+) *: *(.*?)\\s*$");
    const std::string plain = for_stream(nullptr, line);
    std::smatch m;
    if (!std::regex_search(plain, m, debug_line) || m[2].length() == 0)
        return false;
    *text = m[1].str() + ": " + m[2].str();
    return true;
}

} // namespace board
