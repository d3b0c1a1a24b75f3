// A fresh board and, when asked, a loaded driver for each test, with its own root for the
// board's files; what the bus, the log and the board saw, in the forms tests compare exactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "host/board.h"
#include "host/module_loader.h"
#include "tests/support/hex_text.h"

namespace pmd_test {

// The log facility's name for the driver's id.
inline constexpr const char *log_name = "PMD";

// A debug line as the driver writes it.
std::string dbg(const std::string &function, const std::string &message);
// An error line, with its source line number shown as N (see log_text()).
std::string err(const std::string &function, const std::string &message);
// Error lines' source line numbers replaced by N, so texts compare exactly otherwise.
std::string with_line_numbers_as_n(const std::string &text);


// The debug line pmd_dev_i2c_op writes for each transfer it is asked for.
std::string transfer_line(bool is_read, const std::string &client, unsigned offset, unsigned len);
// n bytes that differ from their neighbours, so a shifted or truncated copy shows.
std::vector<uint8_t> pattern(size_t n, unsigned seed);

template <typename T>
std::vector<T> joined(std::vector<T> a, const std::vector<T> &b)
{
    a.reserve(a.size() + b.size());
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class driver_test : public ::testing::Test {
public:
    // The host's name of a file of the board, e.g. of "/data/pmd_reg".
    std::string host_path(const std::string &board_path) const { return root_ + board_path; }
    // A file of the board, whole; an empty vector when there is none.
    std::vector<uint8_t> read_file(const std::string &board_path) const;
    bool file_exists(const std::string &board_path) const;
    void write_file(const std::string &board_path, const std::vector<uint8_t> &bytes) const;
    void remove_file(const std::string &board_path) const;

protected:
    driver_test();
    ~driver_test() override;

    // Starts the board with the profile (and the trace file and root of this test). A root with
    // no firmware image gets the test image (bringup.h), so a load comes all the way up.
    void start_board(const host::board_profile &profile = {});
    // insmod of the driver on a started board.
    host::insmod_result load();
    // start_board and a load that must succeed.
    void boot(const host::board_profile &profile = {});
    void unload();

    // The kernel log so far, with error line numbers as N.
    std::string log_text() const;
    // The I2C trace so far, a line per transport call.
    std::vector<std::string> trace() const;
    // The trace after the load of the last boot(): what the test itself caused.
    std::vector<std::string> trace_since_boot() const;

    template <typename T>
    T *symbol(const char *name)
    {
        void *p = host::module_symbol(name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T *>(p);
    }


    std::string dir_;        // this test's temporary directory, removed with everything in it
    std::string trace_path_;
    std::string root_;       // the board's root: a directory of dir_, made by the board's start
    size_t boot_trace_lines_ = 0;
};

// Keeps transport call `call` on the wire, before the chip sees it, until release(): so a
// request stays inside the driver for as long as a test wants. The hook goes with the object.
class held_transfer {
public:
    explicit held_transfer(uint64_t call);
    ~held_transfer();
    held_transfer(const held_transfer &) = delete;
    held_transfer &operator=(const held_transfer &) = delete;
    // Returns once the call has reached the wire.
    void wait_until_held();
    void release();

private:
    std::promise<void> held_;
    std::promise<void> release_;
    bool released_ = false;
    int hook_ = 0;
};

// A profile from key=value assignments; a bad one fails the test.
host::board_profile profile(const std::vector<const char *> &assignments);

const char *driver_module_path();

} // namespace pmd_test
