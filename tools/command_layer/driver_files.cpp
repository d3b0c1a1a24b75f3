/*
 * Works out sizes from the driver's own tables and limits, and looks at files of the host to
 * explain why a request on them failed. The three refused functions return text for the user,
 * empty when the host's file gives no reason; they change nothing and decide nothing. The two that
 * need a size get it through host_file_size, whose -1 must be tested before the size is compared.
 */
#include "driver_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "driver_tables.h"

namespace tools {

// The table ends with a null pointer. Its blocks' register counts are added up at 4 bytes each, so
// 71 registers make 284.
uint32_t calibration_file_bytes()
{
    uint32_t bytes = 0;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++)
        bytes += 4 * (*b)->reg_count;
    return bytes;
}

uint32_t download_chunks(uint64_t image_bytes)
{
    // Both steps round up: 33 bytes are padded to 36, and (36 + 15) / 16 gives 3 chunks of 16
    // bytes or fewer. An empty image gives 0.
    const uint64_t padded = (image_bytes + 3) / 4 * 4;
    return static_cast<uint32_t>((padded + PMD_SW_CHUNK_LEN - 1) / PMD_SW_CHUNK_LEN);
}

long long host_file_size(const std::string &path, std::string *why)
{
    struct stat64 st {};
    if (::stat64(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
    // Tested before the regular-file check, which a directory would fail too, with a vaguer
    // reason.
    if (S_ISDIR(st.st_mode)) {
        *why = "is a directory";
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "is not a regular file";
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

namespace {

std::string bytes_text(long long n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// "there is no PATH", "PATH is a directory", or empty for a regular file.
std::string not_a_file(const std::string &path, long long size, const std::string &why)
{
    if (size >= 0)
        return {};
    // Reasons led by "is " read on as a sentence after the path; a system error text follows a
    // colon instead.
    return why == std::strerror(ENOENT) ? "there is no " + path : path + (why.rfind("is ", 0) == 0 ? " " : ": ") + why;
}

} // namespace

std::string read_refused(const std::string &path, uint64_t len)
{
    std::string why;
    const long long size = host_file_size(path, &why);
    if (size < 0)
        return not_a_file(path, size, why);
    // The cast is sound because negative sizes have returned above. A file of exactly len bytes is
    // no reason.
    if (static_cast<uint64_t>(size) < len)
        return path + " holds " + bytes_text(size) + ", fewer than the " + std::to_string(len) +
               " asked, and a read gets all it asks or fails";
    return {};
}

std::string write_refused(const std::string &path)
{
    // For /a/b/c.bin this is /a/b. For a file right under the root it is empty, and the test is
    // skipped.
    const std::string dir = path.substr(0, path.rfind('/'));
    struct stat st {};
    if (!dir.empty() && ::stat(dir.c_str(), &st) != 0)
        return "there is no directory " + dir + " for " + path;
    return {};
}

std::string download_refused(const std::string &path)
{
    std::string why;
    const long long size = host_file_size(path, &why);
    if (size < 0)
        return not_a_file(path, size, why);
    if (size > firmware_image_max)
        return path + " has " + bytes_text(size) + ", more than the " + std::to_string(firmware_image_max) +
               " the driver downloads";
    return {};
}

} // namespace tools
