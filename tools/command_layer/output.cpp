#include "output.h"

#include "json_output.h"

namespace tools {

void print_out(const std::string &text)
{
    // Under --json a command's text goes into its record, which is printed whole at its end.
    if (json_record_open()) {
        json_add_output(for_stream(nullptr, text));
        return;
    }
    write_out(text);
}

} // namespace tools
