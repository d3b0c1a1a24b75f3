/*
 * Takes the board from checks on its command line to a loaded driver. The checks and the
 * completion load the module with a before_init hook that does its work while the driver's tables
 * are in memory, then returns a text to stop the load before the init. The firmware image is read
 * into memory first and then put under the board's root, which has to happen before the load that
 * is to download it. boot_load runs the real load and reports its bus traffic and any failure.
 */
#include "boot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board_commands.h"
#include "bus_report.h"
#include "driver/regfile/pmd_file.h"
#include "host/transport.h"
#include "simulated_device.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/completion.h"
#include "tools/command_layer/driver_files.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "tools/command_layer/session.h"
#include "user_input/bounded_file.h"

namespace pmd_board {

using namespace tools;

int check_before_boot(const std::string &module, const std::vector<std::pair<std::string, reglog_rule>> &rules,
                      const std::vector<script_command> &commands, const session_settings &settings)
{
    // The hook changes this through its reference capture. If the module cannot be opened the hook
    // does not run and exit_ok stands; insmod's own result is left unused below.
    int status = exit_ok;
    host::insmod_hooks hooks;
    hooks.before_init = [&]() -> std::string {
        for (const auto &[text, rule] : rules) {
            // The first bad rule ends the check, so the commands are not looked at until the rules
            // are right.
            if (const std::string error = reglog_check_rule(rule); !error.empty()) {
                std::fprintf(stderr, "pmd-board: --reglog '%s': %s\nTry 'pmd-board --help'.\n", text.c_str(),
                             error.c_str());
                status = exit_usage;
                return "checked";
            }
        }
        command_context ctx;
        status = check_script(ctx, commands, settings);
        return "checked"; // the init never runs here
    };
    host::insmod(module, hooks);
    return status;
}

int print_completions(const std::string &module, const std::string &line)
{
    host::insmod_hooks hooks;
    std::string offers;
    // The hook only gathers the words; they are printed in one go after insmod has returned. If
    // the hook does not run, offers stays empty.
    hooks.before_init = [&]() -> std::string {
        for (const auto &word : complete_line(line))
            offers += word + "\n";
        return "completed"; // the init never runs here
    };
    host::insmod(module, hooks);
    print_out(offers);
    return output_ok() ? exit_ok : exit_command_failed;
}

std::string read_firmware(const std::string &path, std::vector<uint8_t> *image)
{
    // No image larger than the driver downloads is put in place, and a FIFO or a device would
    // never end.
    std::string bytes;
    // why stays in scope in the else branch. An image over the limit gets a message of its own
    // that names the limit, and *image is left untouched on either failure.
    if (const std::string why = user_input::read_bounded_file(path, firmware_image_max, &bytes); why.rfind("Is larger", 0) == 0)
        return "--firmware: " + path + " has more than " + std::to_string(firmware_image_max) + " bytes: at most " +
               std::to_string(firmware_image_max) + " bytes fit the PMD, as the driver's download takes them";
    else if (!why.empty())
        return "--firmware: cannot read " + path + ": " + why;
    image->assign(bytes.begin(), bytes.end());
    return {};
}

// Writes the whole image to a new file in the same directory and renames it into place. The old
// image stays intact until the rename, which replaces it in one step, and a failed write or rename
// removes the new file.
std::string install_firmware(const std::string &root, const std::vector<uint8_t> &image)
{
    const std::string path = root + PMD_FW_IMAGE_PATH;
    const std::string beside = path + ".new";
    // Made afresh, never through what lies at the name: a FIFO there would hold the open, and a
    // link would lead the bytes elsewhere.
    if (::unlink(beside.c_str()) != 0 && errno != ENOENT)
        return "cannot write " + beside + ": " + std::strerror(errno);
    // O_EXCL makes the open fail if something has appeared at the name since the unlink, rather
    // than open it.
    const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return "cannot write " + beside + ": " + std::strerror(errno);
    size_t done = 0;
    // A write may take only part: if 4096 of 10000 bytes go out, the next turn starts at 4096 with
    // 5904 left. A signal only repeats the turn, and a result of 0 ends the loop rather than spin.
    // An empty image gives an empty file.
    while (done < image.size()) {
        const ssize_t put = ::write(fd, image.data() + done, image.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    // Saved at once, because close may change errno.
    const int write_errno = errno;
    // close comes first in the condition so that the descriptor is released even after a short
    // write. Its result counts too, since some file systems report a write error only then.
    if (::close(fd) != 0 || done != image.size()) {
        const int error = done != image.size() ? write_errno : errno;
        ::unlink(beside.c_str());
        return "cannot write " + beside + ": " + std::strerror(error);
    }
    if (::rename(beside.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may set errno itself.
        const int error = errno;
        ::unlink(beside.c_str());
        return "cannot rename " + beside + " to " + path + ": " + std::strerror(error);
    }
    return {};
}

bool boot_load(const std::string &module, const host::insmod_hooks &hooks, unsigned i2c_khz)
{
    // The traffic totals and the report mark are both taken before insmod, so that what is
    // reported belongs to this load alone.
    const host::transport_stats before = host::transport_get_stats();
    const uint64_t mark = report_begin();
    const host::insmod_result loaded = host::insmod(module, hooks);
    const host::transport_stats traffic = bus_since(before);
    // Printed for a failed init too, as its transfers still took place; a load refused before the
    // init has no bring-up to cost.
    if (loaded.init_ran)
        print_err(bus_cost("bring-up", traffic, i2c_khz));
    if (loaded.loaded)
        return true;
    std::string why;
    if (loaded.init_ran) {
        const std::string reasons = report_since(mark, loaded.init_result == -1);
        why = "pmd_dev_init returned " + errno_text(loaded.init_result) + (reasons.empty() ? "" : ": " + reasons);
    } else {
        why = loaded.error;
    }
    if (json_enabled()) {
        json_begin("boot", {"insmod"});
        json_set("loaded", false);
        // Without an init there is no result or traffic to give, so these fields are left out
        // rather than set to 0.
        if (loaded.init_ran) {
            json_set("init_result", loaded.init_result);
            json_set("transfers", traffic.calls);
            json_set("bytes", traffic.bytes);
            json_set("clocks", traffic.clocks);
        }
        json_end("failed", why);
    }
    // Goes to standard error under --json as well, beside the record.
    print_err("insmod: " + why + "\n");
    return false;
}

} // namespace pmd_board
