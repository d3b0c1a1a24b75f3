// The driver's two files as the tools know them: the calibration file's length, laid out from
// the register database as the driver lays it out, the largest firmware image the download
// takes and the chunks it sends it in, and what a file of the host holds now.
#pragma once

#include <cstdint>
#include <string>

#include "driver/bringup/pmd_sw_download.h"

namespace tools {

// A 32-bit word for each register of the database: 284 bytes; 0 when no driver is in memory.
uint32_t calibration_file_bytes();

constexpr uint32_t firmware_image_max = PMD_SW_IMAGE_MAX;
// The chunks of 16 bytes or fewer that carry an image of this many bytes, padded to a word.
uint32_t download_chunks(uint64_t image_bytes);

// The size of a regular file of the host, or -1 with *why set ("No such file or directory",
// "is a directory", ...).
long long host_file_size(const std::string &path, std::string *why);

// Why a request on the driver's file at path failed, as far as the host's file tells, or empty:
// a read of len bytes (the file holds fewer, is not there, is no regular file); a write (its
// directory is not there); the download (no image, or one larger than the driver takes).
std::string read_refused(const std::string &path, uint64_t len);
std::string write_refused(const std::string &path);
std::string download_refused(const std::string &path);

} // namespace tools
