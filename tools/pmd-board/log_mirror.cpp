#include "log_mirror.h"

#include "host/kernel_log.h"
#include "tools/command_layer/output.h"

namespace pmd_board {

using namespace tools;
namespace {

int shown_level = host::log_level_debug;

} // namespace

void output_set_log_level(int level)
{
    // Only what is shown: the kernel log keeps every line the driver writes, at the levels the
    // profile's log_level has the log facility enable, so that dmesg has them all and a failure
    // is told with the lines that said why, debug lines too.
    shown_level = level;
}

int output_log_level()
{
    return shown_level;
}

void mirror_kernel_log(const std::string &text)
{
    // The driver's own lines carry their level in their head; anything else is always shown.
    const bool is_debug = text.find("[DBG ") != std::string::npos && text.find("[DBG ") < 16;
    const bool is_error = text.find("[ERROR ") != std::string::npos && text.find("[ERROR ") < 16;
    if ((is_debug && shown_level < host::log_level_debug) || (is_error && shown_level < host::log_level_error))
        return;
    print_err(text);
}

} // namespace pmd_board
