/*
 * Gives each test its own temporary directory, board and trace file, and reads back what the
 * driver did in a form that compares exactly. A test normally boots, acts, then looks at the log
 * or at the trace past the mark that boot set. Log text has its error line numbers replaced, so
 * expected lines survive edits to the driver's source. A separate hook object can stall one bus
 * call, letting a test act while a request is still inside the driver.
 */
#include "driver_fixture.h"

#include "bringup.h"
#include "driver/regfile/pmd_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/board_profile.h"
#include "host/kernel_log.h"
#include "host/transport.h"

namespace pmd_test {

const char *driver_module_path()
{
    return PMD_DRIVER_MODULE;
}

// The message brings its own newline, which lands before the colour reset; the newline after the
// reset is a further one. Short names are padded to ten characters, so fs_init is followed by
// three spaces and the colon.
std::string dbg(const std::string &function, const std::string &message)
{
    char head[128];
    std::snprintf(head, sizeof head, "\033[0;35m[DBG %s] %-10s: ", log_name, function.c_str());
    return head + message + "\033[0m\n";
}

std::string err(const std::string &function, const std::string &message)
{
    char head[128];
    std::snprintf(head, sizeof head, "\033[0;33;41m[ERROR %s] %-10s,N: ", log_name, function.c_str());
    return head + message + "\033[0m\n";
}

// A scan rather than a regular expression: tests compare logs of thousands of lines.
std::string with_line_numbers_as_n(const std::string &text)
{
    static const std::string head = "\033[0;33;41m[ERROR ";
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        // "[ERROR name] function,digits: ": the name without ']', the function without ','.
        const size_t name_end = text.find_first_of("]\n", at + head.size());
        // A candidate that fails one of these checks is left alone. Nothing is copied yet, so its
        // text goes out with the next match or with the tail.
        if (name_end == std::string::npos || text[name_end] != ']' || text.compare(name_end, 2, "] ") != 0)
            continue;
        const size_t comma = text.find_first_of(",\n", name_end + 2);
        if (comma == std::string::npos || text[comma] != ',')
            continue;
        size_t digits_end = comma + 1;
        while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9')
            digits_end++;
        // At least one digit and then a colon and space are required, so a line already holding N
        // stays as it is.
        if (digits_end == comma + 1 || text.compare(digits_end, 2, ": ") != 0)
            continue;
        // Copies up to and including the comma, then skips the digits: "finish_msg,97: " becomes
        // "finish_msg,N: ".
        out.append(text, done, comma + 1 - done);
        out += 'N';
        done = digits_end;
    }
    out.append(text, done, std::string::npos);
    return out;
}

// The offset is printed in hex and the length in decimal, so 16 bytes at 0x10 read "offset 10 in
// length 16".
std::string transfer_line(bool is_read, const std::string &client, unsigned offset, unsigned len)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s client %s offset %x in length %u \n", is_read ? "read" : "write",
                  client.c_str(), offset, len);
    return dbg("pmd_dev_i2c_op", text);
}

// Each byte is 7 more than the last, modulo 256: seed 1 gives 1, 8, 15. As 7 is odd, the sequence
// repeats only after 256 bytes.
std::vector<uint8_t> pattern(size_t n, unsigned seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i++)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

driver_test::driver_test()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/pmd-test-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        ADD_FAILURE() << "cannot make a temporary directory";
    dir_ = dir;
    trace_path_ = dir_ + "/" + (info != nullptr ? info->name() : "test") + ".trace";
    root_ = dir_ + "/root";
}

driver_test::~driver_test()
{
    // The board is stopped before its files are removed. The error_code form of remove_all reports
    // failure without throwing out of the destructor.
    host::board_stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void driver_test::start_board(const host::board_profile &p)
{
    host::board_options options;
    options.virtual_clock = true;
    options.trace_path = trace_path_;
    options.root = root_;
    ASSERT_EQ(host::board_start(p, options), "");
    // Done after the board's start, which makes the root directory. An image already there is
    // kept, so a test can install its own and start again.
    if (!file_exists(PMD_FW_IMAGE_PATH))
        write_file(PMD_FW_IMAGE_PATH, test_firmware());
}

// A missing file and an empty one both give an empty vector; file_exists tells them apart.
std::vector<uint8_t> driver_test::read_file(const std::string &board_path) const
{
    std::ifstream in(host_path(board_path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool driver_test::file_exists(const std::string &board_path) const
{
    std::error_code ignored;
    return std::filesystem::exists(host_path(board_path), ignored);
}

void driver_test::write_file(const std::string &board_path, const std::vector<uint8_t> &bytes) const
{
    std::ofstream out(host_path(board_path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << board_path;
}

void driver_test::remove_file(const std::string &board_path) const
{
    std::error_code ignored;
    std::filesystem::remove(host_path(board_path), ignored);
}

// Checks only that the driver's init ran, not that it succeeded, so a test can load a driver whose
// init is meant to fail and examine the result.
host::insmod_result driver_test::load()
{
    auto result = host::insmod(driver_module_path());
    EXPECT_TRUE(result.init_ran) << result.error;
    return result;
}

void driver_test::boot(const host::board_profile &p)
{
    start_board(p);
    const auto result = load();
    ASSERT_TRUE(result.loaded) << "pmd_dev_init returned " << result.init_result << "\n" << log_text();
    // Marks where the load's own transfers end; trace_since_boot starts from here.
    boot_trace_lines_ = trace().size();
}

void driver_test::unload()
{
    ASSERT_EQ(host::rmmod(), 0);
}

std::string driver_test::log_text() const
{
    return with_line_numbers_as_n(host::dmesg());
}

std::vector<std::string> driver_test::trace() const
{
    std::vector<std::string> lines;
    std::ifstream in(trace_path_);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> driver_test::trace_since_boot() const
{
    const auto lines = trace();
    // The clamp gives an empty result if the trace is now shorter than the mark, where a plain
    // offset would run past the end.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(boot_trace_lines_, lines.size())), lines.end()};
}

held_transfer::held_transfer(uint64_t call)
{
    // A shared_future can be copied into the hook, and waiting on it returns at once if release()
    // came first.
    std::shared_future<void> released = release_.get_future().share();
    hook_ = host::transport_add_hook(
        [this, call, released](const host::i2c_transfer &t, const std::function<int()> &pass_on) {
            if (t.call == call) {
                // A promise can be set once, so this relies on the call number matching a single
                // transfer. Other calls go straight to pass_on.
                held_.set_value();
                released.wait();
            }
            return pass_on();
        });
}

held_transfer::~held_transfer()
{
    // Releasing first lets a stalled call finish before its hook is removed.
    release();
    host::transport_remove_hook(hook_);
}

void held_transfer::wait_until_held()
{
    // get_future may be called once per promise, so a test waits on an object at most once.
    held_.get_future().wait();
}

void held_transfer::release()
{
    // The flag stops a second set_value, which would throw when the destructor follows an explicit
    // release.
    if (!released_)
        release_.set_value();
    released_ = true;
}

host::board_profile profile(const std::vector<const char *> &assignments)
{
    host::board_profile p;
    for (const char *a : assignments) {
        const std::string error = host::board_profile_set(p, a);
        // A bad assignment fails the test but the loop goes on, so all bad ones are reported
        // together.
        EXPECT_EQ(error, "") << a;
    }
    return p;
}

} // namespace pmd_test
