/*
 * Carries the commands' requests to the driver through a descriptor of the simulated character
 * device, and gathers the reasons when one fails. The ioctl methods and download() all go through
 * request(), which puts the descriptor in the JSON record and notes in refused_ when one without
 * write access was turned down. log_mark() has to come before a command and driver_errors_since()
 * after its failure, since the mark clears both refused_ and the record of file calls.
 */
#include "simulated_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "bus_report.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "driver/regfile/pmd_file.h"
#include "host/board.h"
#include "host/file_table.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "host/user_request.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/command_set.h"
#include "tools/command_layer/driver_errors.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "tools/command_layer/progress.h"

namespace pmd_board {

using namespace tools;
namespace {

// The transfers a download of the board's image will make: a write and a read-back for each
// 16 bytes of the image padded to a multiple of 4, and for the rest, which may be nothing.
uint64_t download_transfers()
{
    struct stat st {};
    const std::string image = host::board_current_options().root + PMD_FW_IMAGE_PATH;
    // Without an image to measure, the estimate is 0 and the progress line reads "0 of 0"; the
    // download is still requested.
    if (stat(image.c_str(), &st) != 0)
        return 0;
    // An image of 30 bytes is padded to 32, which makes 32 / 16 + 1 = 3 pieces and so 6 transfers,
    // the last piece being empty.
    const uint64_t padded = (static_cast<uint64_t>(st.st_size) + 3) / 4 * 4;
    return 2 * (padded / 16 + 1);
}

} // namespace

const char *mode_text(fmode_t mode)
{
    // Other bits of the mode are masked off first. The default case takes both bits set, and
    // neither.
    switch (mode & (FMODE_READ | FMODE_WRITE)) {
    case FMODE_READ:
        return "read-only";
    case FMODE_WRITE:
        return "write-only";
    default:
        return "read-write";
    }
}

long simulated_device::request(unsigned int cmd, unsigned long arg)
{
    json_set("fd", used.fd);
    const long result = host::file_ioctl(used.fd, cmd, arg);
    // EBADF can also mean that there is no such descriptor, so the refusal is noted only when used
    // holds one whose mode lacks write.
    if (result == -EBADF && used.fd >= 0 && (used.mode & FMODE_WRITE) == 0)
        refused_ = true;
    return result;
}

long simulated_device::ioctl(unsigned int cmd, unsigned long arg)
{
    return request(cmd, arg);
}

long simulated_device::ioctl_buffer(unsigned int cmd, void *data, size_t size)
{
    // The mapping is a local object, so the address handed to the driver stays mapped until
    // request() has returned.
    host::user_mapping mapped(data, size);
    return request(cmd, mapped.address());
}

long simulated_device::ioctl_record(unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *data,
                                    size_t size)
{
    const host::user_request req(client, offset, len, data, size);
    return request(cmd, req.arg());
}

long simulated_device::download(std::string *report)
{
    const auto start = host::transport_get_stats();
    const uint64_t expected = download_transfers();
    long result;
    {
        // The inner block ends the ticker as soon as the request returns, before the bus cost is
        // worked out and the report written.
        progress_ticker progress([&] {
            // The traffic is counted from the bus while expected is only an estimate, hence the
            // cap: 7 transfers made of 6 expected show as "6 of 6".
            const uint64_t made = bus_since(start).calls;
            return "download: " + std::to_string(std::min(made, expected)) + " of " + std::to_string(expected) +
                   " transfers";
        });
        result = request(PMD_IOCTL_SW_DOWNLOAD, 0);
    }
    // After a failure *report is left as the caller passed it, and the result alone tells what
    // happened.
    if (result == 0) {
        *report = bus_cost("bus", bus_since(start), host::board_current_profile().i2c_khz);
        report->pop_back(); // its newline: the command ends the line
    }
    return result;
}

std::string simulated_device::host_file(uint8_t client) const
{
    // Any client other than PMD_FILE_CLIENT_FW is given the register file's path.
    return host::board_current_options().root + (client == PMD_FILE_CLIENT_FW ? PMD_FW_IMAGE_PATH : PMD_REG_FILE_PATH);
}

std::string simulated_device::unavailable(const std::string &verb) const
{
    // An empty text means a descriptor is there to use. The module is asked about next, because
    // advice to open a minor is of no use before insmod.
    if (used.fd >= 0)
        return {};
    if (!host::module_loaded())
        return verb + ": " PMD_MODULE_NAME " is not loaded, so no " PMD_DEV_NAME " is open (insmod loads it)";
    return verb + ": no descriptor of " PMD_DEV_NAME " is open (open MINOR opens one)";
}

uint64_t simulated_device::log_mark()
{
    // Cleared together with the file calls, or a refusal from an earlier command would be told
    // again for this one.
    refused_ = false;
    return report_begin();
}

std::string simulated_device::driver_errors_since(uint64_t mark, bool debug_lines_may_say)
{
    const std::string reported = report_since(mark, debug_lines_may_say);
    // The flag may come from any request since the mark, while the text below describes the
    // descriptor in use now.
    if (!refused_)
        return reported;
    // The driver refuses a writer on such a descriptor without a line, as write(2) would.
    const std::string why = "fd " + std::to_string(used.fd) + " on " PMD_DEV_NAME " " + std::to_string(PMD_DEV_MAJOR) +
                            ":" + std::to_string(used.minor) + " is open " + mode_text(used.mode) +
                            " (open MINOR rw opens one for writing)";
    return reported.empty() ? why : why + "; " + reported;
}

std::string simulated_device::where_to_look() const
{
    return {}; // the board's kernel log keeps every line of the driver
}

uint64_t report_begin()
{
    host::kfile_calls_clear();
    return host::printk_call_count();
}

std::string report_since(uint64_t mark, bool debug_lines_may_say)
{
    std::vector<std::string> parts;
    const std::string root = host::kfile_root();
    const std::vector<host::file_call> calls = host::kfile_calls();
    // A file that is not there yet is the ordinary state of a first boot, which the driver gets
    // past by making it: told only where nothing else failed.
    const bool other_than_missing = std::any_of(calls.begin(), calls.end(), [](const auto &call) {
        return call.result < 0 && call.result != -ENOENT;
    });
    for (size_t i = 0; i < calls.size(); i++) {
        const host::file_call &call = calls[i];
        // Only calls after this one are searched, so a failure in the last call is never got past.
        const bool got_past = std::any_of(calls.begin() + static_cast<long>(i) + 1, calls.end(), [&](const auto &later) {
            return later.result >= 0 && ((later.op == host::file_op::open && later.path == call.path) ||
                                         (later.op == host::file_op::rename && later.new_path == call.path));
        });
        // If a read fails with EISDIR and another file's open with ENOENT, just the read is told;
        // an ENOENT with no other kind of failure beside it is told itself.
        if (call.result < 0 && !got_past && !(other_than_missing && call.result == -ENOENT))
            parts.push_back(std::string(host::file_op_name(call.op)) + " " + root + call.path + ": " +
                            errno_text(call.result));
    }
    std::vector<std::string> lines;
    for (const auto &call : host::printk_calls_since(mark))
        lines.push_back(call.text);
    // An empty reason adds no part, which keeps a stray "; " out of the joined text.
    if (const std::string reason = driver_reason(lines, debug_lines_may_say); !reason.empty())
        parts.push_back(reason);
    std::string text;
    for (const auto &part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

} // namespace pmd_board
