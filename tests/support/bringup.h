// What a default bring-up puts on the bus and in the log, frame by frame and line by line, with
// the addresses as the driver's documentation gives them: the calibration file made or read,
// the PLL programmed from power-on values, the firmware image downloaded chunk by chunk with its
// read-back, and the PMD's CPU released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pmd_test {

using frames = std::vector<std::string>;

// The firmware image a test board gets unless it installs its own: 8 bytes, one chunk.
std::vector<uint8_t> test_firmware();

// fs_init's lines: the layout, the read of the file, and the write that makes it when there was
// none to read whole.
std::string regfile_load_lines(bool file_was_whole);

// ld_pll_init from the chip's power-on values, locking at its first poll: 36 transfers.
frames pll_frames();
std::string pll_lines();

// pmd_dev_sw_download of an image the chip reads back as written.
frames download_frames(const std::vector<uint8_t> &image);
std::string download_lines(const std::vector<uint8_t> &image);

// The CPU's reset released after the PLL's clock resets were: 0x2E read, 0x2C written.
frames cpu_release_frames();
std::string cpu_release_lines();

// The whole load of a default board with the given image and no calibration file yet.
frames bring_up_frames(const std::vector<uint8_t> &image);
std::string load_lines(const std::vector<uint8_t> &image, bool file_was_whole = false);

// The 16-bit-word sum the download compares, as its debug line shows it.
int32_t chunk_checksum(const uint8_t *data, size_t len);

} // namespace pmd_test
