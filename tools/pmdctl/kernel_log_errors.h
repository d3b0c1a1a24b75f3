// The driver's error lines a command wrote to the kernel log, read from /dev/kmsg: a mark at its
// end before the command, the records after it once the command is done. Where the log cannot
// be read (no /dev/kmsg, no permission) a failed command tells its result only.
#pragma once

#include <string>

namespace pmdctl {

class kernel_log_errors {
public:
    kernel_log_errors() = default;
    ~kernel_log_errors();
    kernel_log_errors(const kernel_log_errors &) = delete;
    kernel_log_errors &operator=(const kernel_log_errors &) = delete;

    void mark();
    // "function: message; ..." of the driver's error lines since the mark.
    std::string since_mark();

private:
    int fd_ = -1;
    bool tried_ = false;
};

// A /dev/kmsg record's message: the text between the header's ';' and the end of its first
// line, with the \xNN escapes of unprintable bytes undone.
std::string kmsg_message(const std::string &record);

} // namespace pmdctl
