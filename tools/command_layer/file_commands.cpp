/*
 * Handles the driver's calibration file and firmware image: reads and replaces them, starts a
 * download, and reaches single registers kept in the calibration file. The handlers check the
 * words, return if only checking, ask first where something is replaced or downloaded, and then
 * make one request. The host's view of a file, through host_file and driver_files.h, serves the
 * question and the explanation of a failure; the request itself goes to the driver even when that
 * view shows a problem. A result of -1 is the one that gets such an explanation, other failures
 * are told by their number alone.
 */
#include "file_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_result.h"
#include "confirm.h"
#include "device.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/regfile/pmd_file.h"
#include "driver_files.h"
#include "hex_dump.h"
#include "json_output.h"
#include "output.h"
#include "reg_commands.h"
#include "register_names.h"
#include "request_names.h"
#include "user_input/bounded_file.h"
#include "user_input/number_text.h"

namespace tools {
namespace {

// Names only, no numbers, unlike the CLIENT of i2c. *client is set only when the name is known.
bool parse_file(const std::string &text, uint8_t *client)
{
    uint64_t n = 0;
    if (!user_input::parse_name(text, driver_file_names, &n))
        return false;
    *client = static_cast<uint8_t>(n);
    return true;
}

std::string request_max()
{
    // Taken from the constant so that the messages follow the limit the code enforces.
    return std::to_string(PMD_IOCTL_DATA_MAX);
}

// One request moves at most PMD_IOCTL_DATA_MAX bytes, always from the file's start, and the
// driver cuts a longer len silently: a read could show only the start of what was asked, and a
// write would replace the file with only the start of the bytes. Neither is sent.
command_status file_read(command_context &ctx, uint8_t client, const words &w)
{
    // A LEN of 0 is accepted and still makes a request, with an empty buffer. The upper limit also
    // keeps the length within its 16-bit field.
    uint64_t len = 0;
    if (w.size() != 4 || !user_input::parse_unsigned(w[3], PMD_IOCTL_DATA_MAX, &len))
        return usage_error("file read reg|fw LEN: LEN must be 0 to " + request_max() +
                           ", what one request reads from the file's start");
    if (ctx.check_only)
        return command_status::ok;
    std::vector<uint8_t> data(len, 0);
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_FILE_READ, client, 0, static_cast<uint16_t>(data.size()), data.data(),
                                              data.size());
    // The host's file is looked at after the failure, not before the request, so the driver's own
    // answer always comes first and the file only helps to explain it.
    if (result == -1)
        return command_failed("file read " + w[2], result, read_refused(ctx.dev->host_file(client), data.size()));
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
    // Empty means success, and the limit keeps a large file from being read whole. *data is filled
    // in either case, so a caller has to test the returned text before using it.
    const std::string error = user_input::read_bounded_file(path, PMD_IOCTL_DATA_MAX, &text, true);
    data->assign(text.begin(), text.end());
    return error;
}

std::string bytes_text(uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// "now 284 bytes", or why there is nothing to tell.
std::string size_now(const std::string &path)
{
    std::string why;
    const long long size = host_file_size(path, &why);
    // A missing file is an ordinary case for a write, so it gets words of its own; other reasons
    // are shown as they come.
    return size >= 0 ? "now " + bytes_text(static_cast<uint64_t>(size)) : why == std::strerror(ENOENT) ? "not there now" : why;
}

// What replacing the file with these bytes does, for the question before it.
std::string replacing(command_context &ctx, uint8_t client, size_t bytes)
{
    // Three texts: the firmware image, a calibration file of the full length, and one of another
    // length, where the question also has to say which values are lost. With 16 bytes for a file
    // of 284, four registers get values and the other 67 get zeros at the next load.
    const std::string path = ctx.dev->host_file(client);
    if (client == PMD_FILE_CLIENT_FW)
        return "file write fw replaces the firmware image " + path + " (" + size_now(path) + ") with the " +
               bytes_text(bytes) + " given; the next download or load sends them to the PMD";
    const uint32_t whole = calibration_file_bytes();
    const std::string until = "until then regfile read answers from its copy";
    if (bytes == whole)
        return "file write reg replaces the calibration file " + path + " with the " + bytes_text(bytes) +
               " given, a new value for every register (the driver takes them at its next load; " + until + ")";
    return "file write reg replaces the calibration file " + path + " (" + size_now(path) + ") with " + bytes_text(bytes) +
           ", but the driver's is " + bytes_text(whole) + ", a word for each register: at its next load it takes these " +
           std::to_string(bytes) + " and zeros for the rest, so the values stored after them are lost (" + until + ")";
}

command_status file_write(command_context &ctx, uint8_t client, const words &w)
{
    std::vector<uint8_t> data;
    // A file is meant only when @PATH is the sole word after the name. A lone @ has no path and
    // goes on to the byte parser with the rest.
    if (w.size() == 4 && w[3].size() > 1 && w[3][0] == '@') {
        const std::string path = w[3].substr(1);
        // The start of the error text tells a file that is too large from one that cannot be read,
        // so this test depends on the wording read_bounded_file uses.
        if (const std::string error = read_bytes_of(path, &data); error.rfind("Is larger", 0) == 0)
            return usage_error("file write: " + path + " has more than " + request_max() +
                               " bytes, and one request replaces the file with at most " + request_max() +
                               (client == PMD_FILE_CLIENT_FW ? " (--firmware " + path + " puts a whole image in place before the load)"
                                                             : std::string()));
        else if (!error.empty())
            return usage_error("file write: cannot read " + path + ": " + error);
    } else {
        // The bytes start at word 3 here, right after the file's name, as there is no offset: a
        // write begins at the start of the file.
        if (const size_t bad = user_input::parse_bytes(w, 3, &data); bad < w.size())
            return usage_error("file write: BYTE must be 0 to 0xFF, not '" + w[bad] + "'");
        // Replacing a file with nothing has to be asked for with an empty @PATH, so that a
        // forgotten argument does not empty it.
        if (data.empty())
            return usage_error("file write reg|fw @PATH|BYTE...: no bytes given (an empty file as @PATH writes none)");
        // The @PATH branch has this limit from its bounded read; bytes typed on the line are
        // counted here.
        if (data.size() > PMD_IOCTL_DATA_MAX)
            return usage_error("file write: " + std::to_string(data.size()) +
                               " bytes, and one request replaces the file with at most " + request_max());
    }
    // Where no one can be asked, a calibration file of another length than the driver's is
    // written only when -y says so.
    if (client == PMD_FILE_CLIENT_REG && data.size() != calibration_file_bytes() && !ctx.may_ask && !ctx.assume_yes &&
        calibration_file_bytes() != 0)
        return usage_error("file write reg: " + bytes_text(data.size()) + ", but the calibration file is " +
                           bytes_text(calibration_file_bytes()) +
                           ", a word for each register; a write replaces the whole file, so at the driver's next load "
                           "the values stored after these bytes would be lost (-y writes them all the same)");
    // Placed after the length rule above, so a check also reports a calibration file of the wrong
    // length, before anything has been asked or written.
    if (ctx.check_only)
        return command_status::ok;
    // The text is built just before the question, so the size it gives for the file being replaced
    // is the present one.
    if (!confirmed(ctx, replacing(ctx, client, data.size()),
                   client == PMD_FILE_CLIENT_FW ? "Replace the firmware image?" : "Replace the calibration file?"))
        return declined("file write " + w[2]);
    // A single request carries all the bytes. Splitting them would not work, since one write
    // replaces the whole file and the last piece would be all that is left.
    const long result = ctx.dev->ioctl_record(PMD_IOCTL_FILE_WRITE, client, 0, static_cast<uint16_t>(data.size()), data.data(),
                                              data.size());
    // The host is asked only about the directory: the file itself need not exist before a write.
    if (result == -1)
        return command_failed("file write " + w[2], result, write_refused(ctx.dev->host_file(client)));
    if (result != 0)
        return command_failed("file write " + w[2], result);
    return command_status::ok;
}

// Puts the verb before a failed register lookup and makes it a usage error, since the name was
// wrong and no request was made.
command_status not_found(const std::string &error)
{
    return usage_error("regfile: " + error);
}

} // namespace

// Says what it sent: the image's bytes and chunks as the host's file has them, then what the
// device tells of the request (the time it took, the board's bus cost).
command_status cmd_download(command_context &ctx, const words &w)
{
    if (w.size() != 1)
        return usage_error("download takes no arguments");
    if (ctx.check_only)
        return command_status::ok;
    const std::string path = ctx.dev->host_file(PMD_FILE_CLIENT_FW);
    std::string why;
    // The size is taken once, before the question, and used for the question, the report and the
    // JSON alike, so the three agree with one another.
    const long long size = host_file_size(path, &why);
    // Of an image of 33 bytes this says "33 bytes in 3 chunks". Without a readable image it
    // carries the reason instead, and the command still goes on to ask and to send the request.
    const std::string image = size >= 0 ? bytes_text(static_cast<uint64_t>(size)) + " in " +
                                              std::to_string(download_chunks(static_cast<uint64_t>(size))) +
                                              (download_chunks(static_cast<uint64_t>(size)) == 1 ? " chunk" : " chunks")
                                        : "the image " + path + " (" + why + ")";
    if (!confirmed(ctx, "download sends the firmware image " + path + " (" + image + ") into the PMD again, while its CPU runs",
                   "Download the firmware again?"))
        return declined("download");
    std::string report;
    // The file is examined anew here, as it may be missing or too large; the wider else keeps
    // other results from being blamed on it.
    if (const long result = ctx.dev->download(&report); result == -1)
        return command_failed("download", result, download_refused(path));
    else if (result != 0)
        return command_failed("download", result);
    // With no size from the host there are no figures to give, so both JSON fields are left out
    // rather than set to a false count.
    if (size >= 0) {
        json_set("image_bytes", size);
        json_set("chunks", download_chunks(static_cast<uint64_t>(size)));
    }
    print_out("download: " + image + (report.empty() ? "" : "; " + report) + "\n");
    return command_status::ok;
}

command_status cmd_file(command_context &ctx, const words &w)
{
    uint8_t client = 0;
    // The count is tested first, which makes w[2] exist for parse_file; client is therefore set
    // whenever this line lets the command through.
    if (w.size() < 3 || (w[1] != "read" && w[1] != "write") || !parse_file(w[2], &client))
        return usage_error("file read reg|fw LEN | file write reg|fw @PATH|BYTE...");
    return w[1] == "read" ? file_read(ctx, client, w) : file_write(ctx, client, w);
}

command_status cmd_regfile(command_context &ctx, const words &w)
{
    // The word count is part of the form, so a read with a value or a write without one is
    // answered with the usage line.
    const bool is_read = w.size() == 3 && w[1] == "read";
    const bool is_write = w.size() == 4 && w[1] == "write";
    if (!is_read && !is_write)
        return usage_error("regfile read REG | regfile write REG VALUE");
    register_ref ref;
    uint64_t value = 0;
    // Only a write has w[3]; for a read the value stays 0 and its buffer goes out zeroed.
    if (is_write && !user_input::parse_unsigned(w[3], 0xFFFFFFFF, &value))
        return usage_error("regfile write: VALUE must be a 32-bit number, not '" + w[3] + "'");
    if (std::string error = find_register(w[2], &ref); !error.empty())
        return not_found(error);
    if (ctx.check_only)
        return command_status::ok;

    // The value crosses in the machine's order.
    uint32_t word = static_cast<uint32_t>(value);
    std::vector<uint8_t> bytes(sizeof word);
    std::memcpy(bytes.data(), &word, sizeof word);
    // The register is named by its address in the record's offset field, with 0 as the client, and
    // the buffer is one 32-bit word in both directions.
    const long result = ctx.dev->ioctl_record(is_read ? PMD_IOCTL_FILE_REG_READ : PMD_IOCTL_FILE_REG_WRITE, 0,
                                              static_cast<uint16_t>(ref.address()), static_cast<uint16_t>(bytes.size()),
                                              bytes.data(), bytes.size());
    // The directory can explain a failed write, not a failed read, so a read's -1 falls through to
    // the plain failure below.
    if (result == -1 && is_write)
        return command_failed("regfile write " + register_name(ref), result,
                              write_refused(ctx.dev->host_file(PMD_FILE_CLIENT_REG)));
    if (result != 0)
        return command_failed("regfile " + w[1] + " " + register_name(ref), result);
    if (is_read) {
        // Copied back in the same machine order as it went out, then decoded by field from the
        // register found by name.
        std::memcpy(&word, bytes.data(), sizeof word);
        print_out(decoded_register(ref, word));
    }
    return command_status::ok;
}

} // namespace tools
