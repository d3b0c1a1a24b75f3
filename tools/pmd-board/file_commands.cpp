/*
 * Reads and replaces the calibration file or the firmware image through the driver, reads and
 * stores single register values in the calibration file, and requests a firmware download.
 * cmd_file turns reg or fw into a client and passes it to file_read or file_write, which make one
 * record request at offset 0. cmd_regfile puts a register's address in the offset instead. Words,
 * host files and register names are checked before ctx.check_only is tested, so a check finds
 * their errors without an ioctl.
 */
#include "file_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "device.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/regfile/pmd_file.h"
#include "hex_dump.h"
#include "host/bounded_file.h"
#include "host/number_text.h"
#include "json_output.h"
#include "output.h"
#include "reg_commands.h"
#include "register_names.h"

namespace board {
namespace {

// Matches the exact lower-case names and takes no numbers, unlike the CLIENT of i2c.
bool parse_file(const std::string &text, uint8_t *client)
{
    static const std::map<std::string, uint8_t> names = {{"reg", PMD_FILE_CLIENT_REG}, {"fw", PMD_FILE_CLIENT_FW}};
    auto it = names.find(text);
    if (it == names.end())
        return false;
    *client = it->second;
    return true;
}

std::string request_max()
{
    return std::to_string(PMD_IOCTL_DATA_MAX);
}

// One request moves at most PMD_IOCTL_DATA_MAX bytes, always from the file's start, and the
// driver cuts a longer len silently: a read could show only the start of what was asked, and a
// write would replace the file with only the start of the bytes. Neither is sent.
command_status file_read(command_context &ctx, uint8_t client, const words &w)
{
    uint64_t len = 0;
    if (w.size() != 4 || !host::parse_unsigned(w[3], PMD_IOCTL_DATA_MAX, &len))
        return usage_error("file read reg|fw LEN: LEN must be 0 to " + request_max() +
                           ", what one request reads from the file's start");
    if (ctx.check_only)
        return command_status::ok;
    // The request returns no count of bytes read, so all LEN bytes are shown; any that the driver
    // leaves unwritten appear as 0.
    std::vector<uint8_t> data(len, 0);
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_FILE_READ, client, 0, static_cast<uint16_t>(data.size()), data.data(),
                                              data.size());
    if (result != 0)
        return command_failed("file read " + w[2], result);
    json_set("data", data);
    print_out(hex_dump(data, 0));
    return command_status::ok;
}

// The bytes of a regular file of the host or of a device such as /dev/null, up to what one
// request takes; why not, if not.
std::string read_bytes_of(const std::string &path, std::vector<uint8_t> *data)
{
    std::string text;
    const std::string error = host::read_bounded_file(path, PMD_IOCTL_DATA_MAX, &text, true);
    // Runs on failure too, so the caller must look at the error before using the data.
    data->assign(text.begin(), text.end());
    return error;
}

command_status file_write(command_context &ctx, uint8_t client, const words &w)
{
    std::vector<uint8_t> data;
    // A lone "@", or a path followed by more words, does not count as @PATH and is refused below
    // as a bad BYTE.
    if (w.size() == 4 && w[3].size() > 1 && w[3][0] == '@') {
        const std::string path = w[3].substr(1);
        // The test is "starts with" and depends on the wording of read_bounded_file's error. If
        // that text changes, a file that is too large gets the general "cannot read" message
        // instead.
        if (const std::string error = read_bytes_of(path, &data); error.rfind("Is larger", 0) == 0)
            return usage_error("file write: " + path + " has more than " + request_max() +
                               " bytes, and one request replaces the file with at most " + request_max() +
                               (client == PMD_FILE_CLIENT_FW ? " (--firmware " + path + " puts a whole image in place before the load)"
                                                             : std::string()));
        else if (!error.empty())
            return usage_error("file write: cannot read " + path + ": " + error);
    } else {
        for (size_t i = 3; i < w.size(); i++) {
            uint64_t byte = 0;
            if (!host::parse_unsigned(w[i], 0xFF, &byte))
                return usage_error("file write: BYTE must be 0 to 0xFF, not '" + w[i] + "'");
            data.push_back(static_cast<uint8_t>(byte));
        }
        // Applies to typed bytes alone: an empty @PATH file skips this branch and goes on as a
        // write of length 0.
        if (data.empty())
            return usage_error("file write reg|fw @PATH|BYTE...: no bytes given (an empty file as @PATH writes none)");
        if (data.size() > PMD_IOCTL_DATA_MAX)
            return usage_error("file write: " + std::to_string(data.size()) +
                               " bytes, and one request replaces the file with at most " + request_max());
    }
    // The host file has been read by now, so a check also reports one that is missing or too
    // large.
    if (ctx.check_only)
        return command_status::ok;
    // Both branches above limit the data to PMD_IOCTL_DATA_MAX bytes, so one request carries it
    // all.
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_FILE_WRITE, client, 0, static_cast<uint16_t>(data.size()), data.data(),
                                              data.size());
    if (result != 0)
        return command_failed("file write " + w[2], result);
    return command_status::ok;
}

command_status not_found(const std::string &error)
{
    return usage_error("regfile: " + error);
}

} // namespace

command_status cmd_download(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error("download takes no arguments");
    if (ctx.check_only)
        return command_status::ok;
    // Filled by the device and printed on success; a failed download reports its result and not
    // this text.
    std::string told;
    if (const long result = ctx.dev->download(&told); result != 0)
        return command_failed("download", result);
    print_out(told);
    return command_status::ok;
}

command_status cmd_file(command_context &ctx, const words &w)
{
    uint8_t client = 0;
    // The word count is tested first, as w[1] and w[2] are read right after it. *client is set by
    // the last test, so it is valid whenever the line below is reached.
    if (w.size() < 3 || (w[1] != "read" && w[1] != "write") || !parse_file(w[2], &client))
        return usage_error("file read reg|fw LEN | file write reg|fw @PATH|BYTE...");
    return w[1] == "read" ? file_read(ctx, client, w) : file_write(ctx, client, w);
}

command_status cmd_regfile(command_context &ctx, const words &w)
{
    // Each form is tied to its exact word count, so a read with a VALUE and a write without one
    // are both refused.
    const bool is_read = w.size() == 3 && w[1] == "read";
    const bool is_write = w.size() == 4 && w[1] == "write";
    if (!is_read && !is_write)
        return usage_error("regfile read REG | regfile write REG VALUE");
    register_ref ref;
    uint64_t value = 0;
    // VALUE is checked before the register name, so when both are wrong the message is about
    // VALUE.
    if (is_write && !host::parse_unsigned(w[3], 0xFFFFFFFF, &value))
        return usage_error("regfile write: VALUE must be a 32-bit number, not '" + w[3] + "'");
    if (std::string error = find_register(w[2], &ref); !error.empty())
        return not_found(error);
    if (ctx.check_only)
        return command_status::ok;

    // The value crosses in the machine's order.
    uint32_t word = static_cast<uint32_t>(value);
    // For a read, these bytes start as 0 and the driver's answer replaces them; for a write, they
    // carry VALUE.
    std::vector<uint8_t> bytes(sizeof word);
    std::memcpy(bytes.data(), &word, sizeof word);
    // The register is chosen by its address in the record's offset field, and the client is 0 for
    // both directions.
    const long result = ctx.dev->ioctl_record(is_read ? PMD_IOCTL_FILE_REG_READ : PMD_IOCTL_FILE_REG_WRITE, 0,
                                              static_cast<uint16_t>(ref.address()), static_cast<uint16_t>(bytes.size()),
                                              bytes.data(), bytes.size());
    if (result != 0)
        return command_failed("regfile " + w[1] + " " + register_name(ref), result);
    if (is_read) {
        // Copied back after the result is known to be good, then decoded by field for printing. A
        // write prints nothing.
        std::memcpy(&word, bytes.data(), sizeof word);
        print_out(decoded_register(ref, word));
    }
    return command_status::ok;
}

} // namespace board
