/*
 * Sends requests to the opened control device and turns each outcome into one number, the call's
 * own result or -errno. open() has to succeed first, since it maps the low buffers and sets the
 * fd_ that the requests use. ioctl_buffer() and ioctl_record() copy the caller's bytes into the
 * same low buffer, make the call and copy them back, so two such requests must not overlap. log_
 * holds the place in the kernel log from which driver_errors_since() reports.
 */
#include "ioctl_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "download_progress.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "driver/regfile/pmd_file.h"
#include "tools/command_layer/driver_files.h"
#include "tools/command_layer/progress.h"
#include "user_input/bounded_file.h"

namespace pmdctl {
namespace {

// errno belongs to the call just made, so the system call is passed straight in, with nothing
// between that could change it.
long result_of(int returned)
{
    return returned < 0 ? -static_cast<long>(errno) : returned;
}

// More than one request can carry is a fault of the caller, as an unreachable buffer would be.
constexpr long too_large = -EFAULT;

// 1 when the kernel lists the driver's module as loaded, 0 when not, -1 when it cannot be asked.
int driver_loaded()
{
    std::string modules;
    if (!user_input::read_bounded_file("/proc/modules", size_t{1} << 20, &modules, true).empty())
        return -1;
    // The blank ends the name, so a module whose name merely begins the same does not match.
    const std::string name = PMD_MODULE_NAME " ";
    for (size_t at = 0; at < modules.size(); at = modules.find('\n', at) + 1) {
        if (modules.compare(at, name.size(), name) == 0)
            return 1;
        // Stops at a last line without a newline; npos + 1 would wrap to 0 and start the search
        // over.
        if (modules.find('\n', at) == std::string::npos)
            break;
    }
    return 0;
}

// Why the device cannot be opened, and, where it is the driver's absence, how to see why.
std::string cannot_open(const std::string &path, int error)
{
    std::string why = "cannot open " + path + ": " + std::strerror(error);
    // Just these three errors raise the question of the driver; EACCES, say, keeps strerror's text
    // alone.
    if (error != ENOENT && error != ENXIO && error != ENODEV)
        return why;
    const std::string see = "lsmod lists what is loaded, dmesg shows why a load failed";
    switch (driver_loaded()) {
    case 0:
        return why + ": the driver " PMD_MODULE_NAME " is not loaded, or its load failed (" + see + ")";
    case 1:
        return error == ENOENT ? why
                               : why + ": " PMD_MODULE_NAME " is loaded, but no laser_dev answers at this node (its load "
                                       "still running, or the node is not major 239)";
    default:
        return why + ": is the driver " PMD_MODULE_NAME " loaded? (" + see + ")";
    }
}

} // namespace

ioctl_device::~ioctl_device()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ioctl_device::open(const std::string &path, bool read_only)
{
    if (std::string error = buffers_.map(); !error.empty())
        return error;
    // Without O_NONBLOCK a FIFO's open would wait for a peer that may never come; the control
    // device is a character device, and a descriptor of anything else is refused before any ioctl.
    fd_ = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return cannot_open(path, errno);
    struct stat st {};
    std::string error;
    // The kind of file is settled before O_NONBLOCK, wanted just for the open, is taken off again
    // for the requests.
    if (::fstat(fd_, &st) != 0)
        error = cannot_open(path, errno);
    else if (!S_ISCHR(st.st_mode))
        error = "cannot use " + path + ": " + user_input::file_kind_text(st.st_mode) + ", not a character device";
    else if (const int flags = ::fcntl(fd_, F_GETFL); flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = cannot_open(path, errno);
    if (!error.empty()) {
        ::close(fd_);
        // Keeps the destructor from closing the same number again, when another open may have been
        // given it.
        fd_ = -1;
    }
    return error;
}

long ioctl_device::ioctl(unsigned int cmd, unsigned long arg)
{
    return result_of(::ioctl(fd_, cmd, arg));
}

long ioctl_device::ioctl_buffer(unsigned int cmd, void *data, size_t size)
{
    if (size > low_buffers::data_max)
        return too_large;
    std::memcpy(buffers_.data(), data, size);
    const long result = result_of(::ioctl(fd_, cmd, buffers_.data()));
    // Copied back after a failure too, so the caller sees whatever the call left in the buffer.
    std::memcpy(data, buffers_.data(), size);
    return result;
}

long ioctl_device::ioctl_record(unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *data,
                                size_t size)
{
    if (size > low_buffers::data_max)
        return too_large;
    std::memcpy(buffers_.data(), data, size);
    pmd_ioctl_rec *rec = buffers_.record();
    // Wipes the last request's fields, and any padding, before the record is filled.
    std::memset(rec, 0, sizeof *rec);
    rec->client = client;
    rec->offset = offset;
    rec->len = len;
    rec->buf = low_buffers::user_address(buffers_.data());
    const long result = result_of(::ioctl(fd_, cmd, rec));
    std::memcpy(data, buffers_.data(), size);
    return result;
}

long ioctl_device::download(std::string *report)
{
    std::string why;
    // A size that cannot be had does not stop the request; the progress then counts towards 0
    // chunks.
    const long long size = tools::host_file_size(host_file(PMD_FILE_CLIENT_FW), &why);
    download_progress made(size >= 0 ? tools::download_chunks(static_cast<uint64_t>(size)) : 0);
    long result;
    {
        // The block ends the ticker before the time goes into the report. result_of() has read
        // errno by then, so the ticker's end cannot disturb the result.
        tools::progress_ticker progress([&made] { return made.text(); });
        result = result_of(::ioctl(fd_, PMD_IOCTL_SW_DOWNLOAD, 0));
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.3f s", made.seconds());
    *report = took;
    return result;
}

std::string ioctl_device::host_file(uint8_t client) const
{
    return client == PMD_FILE_CLIENT_FW ? PMD_FW_IMAGE_PATH : PMD_REG_FILE_PATH;
}

std::string ioctl_device::unavailable(const std::string &) const
{
    return {};
}

uint64_t ioctl_device::log_mark()
{
    // The place is kept in log_, so the 0 returned carries nothing and driver_errors_since()
    // ignores the mark it is given.
    log_.mark();
    return 0;
}

std::string ioctl_device::driver_errors_since(uint64_t, bool debug_lines_may_say)
{
    return log_.since_mark(debug_lines_may_say);
}

std::string ioctl_device::where_to_look() const
{
    return log_.where_to_look();
}

} // namespace pmdctl
