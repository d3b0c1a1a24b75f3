/*
 * Holds how the last command ended in file-wide variables and words its message. usage_error and
 * command_failed store the message and return the status, so a command can end with a single
 * return of the call. Taking the message empties it, while the result and the reason flag stay
 * until the next command_failed; there is no locking.
 */
#include "command_result.h"

#include <cstdio>
#include <cstring>

#include "json_output.h"

namespace tools {
namespace {

std::string command_message;
long failed_result = 0;
bool reason_known = false;

} // namespace

command_status usage_error(const std::string &message)
{
    // The failed result and the reason flag keep their old values here, so they mean something
    // only after a failed status.
    command_message = message;
    return command_status::usage;
}

std::string errno_text(long result)
{
    const int e = static_cast<int>(-result);
    // The glibc call gives null for a number it has no name for.
    const char *name = strerrorname_np(e);
    return std::to_string(result) + " " + (name != nullptr ? name : "E?") + " (" + std::strerror(e) + ")";
}

std::string result_text(long result)
{
    // Must come before the errno branch, which would word -1 as EPERM.
    if (result == -1)
        return "failed (-1)";
    if (result < 0)
        return errno_text(result);
    return std::to_string(result) + (result == 1 ? " byte" : " bytes") + " not copied";
}

command_status command_failed(const std::string &what, long result)
{
    json_set("result", result);
    command_message = what + ": " + result_text(result);
    failed_result = result;
    reason_known = false;
    return command_status::failed;
}

command_status command_failed(const std::string &why)
{
    command_message = why;
    failed_result = 0;
    reason_known = false;
    return command_status::failed;
}

command_status command_failed(const std::string &what, long result, const std::string &reason)
{
    // This call clears reason_known, so the flag can be set only after it.
    command_failed(what, result);
    if (!reason.empty()) {
        command_message += ": " + reason;
        reason_known = true;
    }
    return command_status::failed;
}

long last_failed_result()
{
    return failed_result;
}

bool last_reason_known()
{
    return reason_known;
}

std::string take_command_message()
{
    std::string m;
    m.swap(command_message);
    return m;
}

std::string ioctl_label(uint64_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "ioctl 0x%08llX", static_cast<unsigned long long>(number));
    return text;
}

} // namespace tools
