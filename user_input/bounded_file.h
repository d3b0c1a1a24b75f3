// A file of the host read whole by the board and its tools: only a regular file, and only up to
// a size, so that a FIFO, a device or a huge file is refused with a reason instead of blocking or
// filling memory.
#pragma once

#include <cstddef>
#include <string>

namespace user_input {

// The bytes of the regular file at path into *out: an empty string, or why not, worded as the
// system words its reasons: "Is a FIFO", "Is larger than 1048576 bytes", or the system's own
// reason for a failed open or read ("No such file or directory"). With devices_too a character
// device is read as well, without waiting (/dev/null gives nothing, /dev/zero its bound).
// What a file of this st_mode is, in the system's words: "Is a directory", "Is a FIFO", "Is a
// socket", "Is a character device", "Is a block device", "Is a regular file", ...
const char *file_kind_text(unsigned mode);

std::string read_bounded_file(const std::string &path, size_t max_bytes, std::string *out, bool devices_too = false);

// What path is when it opens as something other than a regular file ("Is a FIFO"), without
// waiting on it; empty for a regular file and for one that cannot be opened, whose reason the
// caller's own open then gives. For a file that a library such as the dynamic loader opens
// itself, and would wait on were it a FIFO.
std::string special_file_refusal(const std::string &path);

} // namespace user_input
