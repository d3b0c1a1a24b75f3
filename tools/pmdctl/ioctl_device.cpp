#include "ioctl_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "download_progress.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/regfile/pmd_file.h"
#include "tools/pmd-board/driver_files.h"
#include "tools/pmd-board/progress.h"

namespace pmdctl {
namespace {

long result_of(int returned)
{
    return returned < 0 ? -static_cast<long>(errno) : returned;
}

// More than one request can carry is a fault of the caller, as an unreachable buffer would be.
constexpr long too_large = -EFAULT;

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
    fd_ = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd_ < 0)
        return "cannot open " + path + ": " + std::strerror(errno);
    return {};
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
    std::memset(rec, 0, sizeof *rec);
    rec->client = client;
    rec->offset = offset;
    rec->len = len;
    rec->buf = low_buffers::user_address(buffers_.data());
    const long result = result_of(::ioctl(fd_, cmd, rec));
    std::memcpy(data, buffers_.data(), size);
    return result;
}

long ioctl_device::download(std::string *told)
{
    std::string why;
    const long long size = board::host_file_size(host_file(PMD_FILE_CLIENT_FW), &why);
    download_progress made(size >= 0 ? board::download_chunks(static_cast<uint64_t>(size)) : 0);
    long result;
    {
        board::progress_ticker progress([&made] { return made.text(); });
        result = result_of(::ioctl(fd_, PMD_IOCTL_SW_DOWNLOAD, 0));
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.3f s", made.seconds());
    *told = took;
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
    log_.mark();
    return 0;
}

std::string ioctl_device::driver_errors_since(uint64_t)
{
    return log_.since_mark();
}

} // namespace pmdctl
