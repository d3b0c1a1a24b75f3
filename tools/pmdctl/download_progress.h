// How far a download has got, as far as pmdctl can tell while its one request runs: the time
// since it began, and, where the driver's debug lines reach the kernel log, the chunks they
// count (two checksums a chunk: the bytes sent and the bytes read back), read from a descriptor
// of /dev/kmsg of its own so that a failed command's report still finds its lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pmdctl {

class download_progress {
public:
    explicit download_progress(uint32_t chunks);
    ~download_progress();
    download_progress(const download_progress &) = delete;
    download_progress &operator=(const download_progress &) = delete;

    // "download: 57 of 188 chunks, 0.3 s", or without the driver's lines "download: 0.3 s".
    std::string text();
    double seconds() const;

private:
    int fd_ = -1;
    uint32_t chunks_;
    uint32_t checksums_ = 0;
    std::chrono::steady_clock::time_point start_;
};

} // namespace pmdctl
