/*
 * Works out sizes around the driver: the bytes its register tables take, the chunks an image is
 * sent in, and the length of a host file.
 */
#include "driver_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "driver_tables.h"

namespace board {

uint32_t calibration_file_bytes()
{
    // Four bytes for each register; a null table gives 0.
    uint32_t bytes = 0;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++)
        bytes += 4 * (*b)->reg_count;
    return bytes;
}

uint32_t download_chunks(uint64_t image_bytes)
{
    // Padded to whole words first: 5 bytes count as 8, and 0 bytes need no chunk.
    const uint64_t padded = (image_bytes + 3) / 4 * 4;
    return static_cast<uint32_t>((padded + PMD_SW_CHUNK_LEN - 1) / PMD_SW_CHUNK_LEN);
}

// *why is written only when -1 is returned.
long long host_file_size(const std::string &path, std::string *why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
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

} // namespace board
