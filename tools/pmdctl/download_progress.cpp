/*
 * Follows a running download by counting the driver's checksum lines in the kernel log: the
 * constructor skips what the log already holds, and each text() drains what has come since and
 * adds it to checksums_.
 */
#include "download_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kernel_log_errors.h"
#include "tools/command_layer/driver_errors.h"

namespace pmdctl {

download_progress::download_progress(uint32_t chunks) : chunks_(chunks), start_(std::chrono::steady_clock::now())
{
    fd_ = ::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0)
        ::lseek(fd_, 0, SEEK_END);
}

download_progress::~download_progress()
{
    if (fd_ >= 0)
        ::close(fd_);
}

double download_progress::seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string download_progress::text()
{
    char record[8192];
    // One read gives one record. EPIPE means records were overwritten before they were read, and
    // the next read goes on from the oldest one left; EAGAIN, when nothing is new, ends the loop.
    for (ssize_t got; fd_ >= 0 && ((got = ::read(fd_, record, sizeof record)) > 0 || (got < 0 && errno == EPIPE));) {
        std::string line;
        if (got > 0 && tools::driver_debug_line(kmsg_message(std::string(record, static_cast<size_t>(got))), &line) &&
            line.rfind("file_checksum: ", 0) == 0)
            checksums_++;
    }
    char text[96];
    // 115 checksum lines make 57 chunks, and the cap keeps further lines from passing chunks_.
    if (checksums_ > 0)
        std::snprintf(text, sizeof text, "download: %u of %u chunks, %.1f s", checksums_ / 2 < chunks_ ? checksums_ / 2 : chunks_,
                      chunks_, seconds());
    else
        std::snprintf(text, sizeof text, "download: %.1f s", seconds());
    return text;
}

} // namespace pmdctl
