#include "driver_errors.h"

#include <regex>

#include "output.h"

namespace board {

void add_driver_error(const std::string &line, std::string *errors)
{
    static const std::regex error_line("\\[ERROR [^\\]]*\\] *([A-Za-z0-9_]+) *,[0-9]+: *(.*?)\\s*$");
    const std::string text = for_stream(nullptr, line);
    std::smatch m;
    if (std::regex_search(text, m, error_line))
        *errors += (errors->empty() ? "" : "; ") + m[1].str() + ": " + m[2].str();
}

} // namespace board
