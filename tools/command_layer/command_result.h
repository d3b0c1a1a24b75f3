// How a command ends, for the commands to say and the session to tell: a usage error, a failed
// request with its result, a failure told in words, and the words for a request's result.
#pragma once

#include <cstdint>
#include <string>

#include "command.h"

namespace tools {

// For the commands: the usage message, then status usage; what failed with the request's result
// (-1: the driver failed it; another negative number: an errno; positive: bytes not copied),
// then status failed; a failure told in words.
command_status usage_error(const std::string &message);
command_status command_failed(const std::string &what, long result);
command_status command_failed(const std::string &why);
// A failed request whose reason the tool knows from the driver's tables or the host's files
// ("message 1 has no length in the driver", "/data/pmd_reg holds 284 bytes, fewer than the 300
// asked"): told on every device alike, followed by the driver's error lines only.
command_status command_failed(const std::string &what, long result, const std::string &reason);
// What the last usage_error or command_failed said, taken once.
std::string take_command_message();
// Of the last command_failed: its request's result (0 for a failure told in words), and whether
// the tool told the reason.
long last_failed_result();
bool last_reason_known();
// A request's result in words: "failed (-1)", "-16 EBUSY (Device or resource busy)", "4 bytes not
// copied".
std::string result_text(long result);
// A command number as the ioctl commands name it: "ioctl 0x400C4F0C".
std::string ioctl_label(uint64_t number);
// A negative errno in words, as a kernel's caller sees it: "-16 EBUSY (Device or resource busy)".
std::string errno_text(long result);

} // namespace tools
