/*
 * Answers dmesg --raw by reading the kernel log as one text, splitting it into parallel lists of
 * lines and levels for the JSON record, and printing the text unsplit.
 */
#include "dmesg_raw.h"

#include "host/kernel_log.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"

namespace pmd_board {

using namespace tools;

command_status cmd_dmesg_raw(command_context &ctx, const words &w)
{
    if (w.size() != 2 || w[1] != "--raw")
        return usage_error("dmesg [--raw]");
    // A check stops after the words are judged, before the log is read.
    if (ctx.check_only)
        return command_status::ok;
    const std::string log = host::dmesg_raw();
    std::vector<std::string> lines;
    std::vector<int> levels;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        // The last line may lack its newline; it then runs to the end of the log.
        lines.push_back(for_stream(nullptr, log.substr(at, end == std::string::npos ? std::string::npos : end - at)));
        // Every line starts "<N>", N one digit.
        levels.push_back(log[at + 1] - '0');
        at = end == std::string::npos ? log.size() : end + 1;
    }
    json_set("lines", lines);
    json_set("levels", levels);
    print_out(log);
    return command_status::ok;
}

} // namespace pmd_board
