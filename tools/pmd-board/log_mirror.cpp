#include "log_mirror.h"

#include "driver/core/pmd_module.h"
#include "host/kernel_log.h"
#include "output.h"

namespace board {
namespace {

int shown_level = host::log_level_debug;

} // namespace

void output_set_log_level(int level)
{
    shown_level = level;
    // The kernel log keeps every line the driver writes, whatever is shown, so that dmesg has
    // them all and a failure is told with the lines that said why, debug lines too.
    host::log_facility_set_level(PMD_LOG_ID, host::log_level_debug);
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

} // namespace board
