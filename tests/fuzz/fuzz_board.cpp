/*
 * Runs the simulated board and the driver module for the fuzz targets and turns a broken
 * expectation into an abort. One process-wide state holds the temporary root directory, the
 * recorded transfers and whether the driver is loaded. board_begin() comes first: it stops the
 * previous board, empties the root, starts a new board and hooks the transport, so that each call
 * is recorded with the result the driver saw. Loads and unloads follow, with checks that nothing
 * is left behind, and the functions that read the module's variables need it loaded. board_end()
 * unloads the driver if need be and stops the board.
 */
#include "fuzz_board.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "driver/platform/kernel_sync.h"
#include "driver/regfile/pmd_file.h"
#include "host/board.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/mutex.h"
#include "host/transport.h"

namespace pmd_fuzz {
namespace {

// The driver module's coverage counters, as libFuzzer reads them: the module announces its own
// counters to module_counters.c, and before each load's code goes away they are added in here.
constexpr size_t driver_counters_room = 1 << 16;
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t driver_counters[driver_counters_room];

// Runs as the before_close hook, while the module's counters are still in memory. Taking the
// larger of the two values keeps what an earlier load reached when the driver is loaded again.
void keep_counters()
{
    // The symbols are variables that hold the bounds, not the bounds themselves, hence the second
    // level of pointer.
    auto *const *start = static_cast<uint8_t *const *>(host::module_symbol("pmd_fuzz_counters_start"));
    auto *const *stop = static_cast<uint8_t *const *>(host::module_symbol("pmd_fuzz_counters_stop"));
    PMD_FUZZ_CHECK(start != nullptr && stop != nullptr && *start != nullptr,
                   "the driver module does not announce its coverage counters");
    const size_t n = static_cast<size_t>(*stop - *start);
    PMD_FUZZ_CHECK(n <= driver_counters_room, "the driver module has %zu coverage counters, room for %zu", n,
                   driver_counters_room);
    for (size_t i = 0; i < n; i++)
        driver_counters[i] = std::max(driver_counters[i], (*start)[i]);
}

struct fuzz_board {
    std::string root;
    // Guards recorded, since the driver's transfers can also come from a worker thread while the
    // test takes the list.
    std::mutex recorded_mutex;
    std::vector<transfer> recorded;
    int recorder = 0;
    bool loaded = false;
};

fuzz_board &fb()
{
    static fuzz_board b;
    return b;
}

void remove_root()
{
    // The parent is the directory mkdtemp() made, so this removes it along with root. Errors are
    // ignored, as the process is ending.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(fb().root).parent_path(), ignored);
}

const std::string &root_dir()
{
    auto &b = fb();
    if (b.root.empty()) {
        char dir[] = "/tmp/pmd-fuzz-XXXXXX";
        PMD_FUZZ_CHECK(mkdtemp(dir) != nullptr, "cannot make a temporary directory");
        b.root = std::string(dir) + "/root";
        // Registered after fb() has built its static object, so at exit this runs before that
        // object and its root string are destroyed.
        std::atexit(remove_root);
    }
    return b.root;
}

// Finds a variable of the loaded module by name. T is not checked against the driver's own
// declaration, so the two must be kept the same, and the pointer is good until the module is
// unloaded.
template <typename T>
T *symbol(const char *name)
{
    void *p = host::module_symbol(name);
    PMD_FUZZ_CHECK(p != nullptr, "the loaded module has no %s", name);
    return static_cast<T *>(p);
}

} // namespace

void broken(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "pmd fuzz: broken expectation: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

const std::vector<uint8_t> &start_firmware()
{
    static const std::vector<uint8_t> image = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                               0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    return image;
}

void board_begin(const host::board_profile &profile)
{
    auto &b = fb();
    const std::string &root = root_dir();
    // The old board is stopped before its files are deleted from under it.
    host::board_stop();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    host::board_options options;
    options.virtual_clock = true;
    options.root = root;
    const std::string error = host::board_start(profile, options);
    PMD_FUZZ_CHECK(error.empty(), "board_start: %s", error.c_str());
    // Only what the driver says is kept; the log facility stays on, so every line is formatted.
    host::log_set_mirror(nullptr);
    write_board_file(PMD_FW_IMAGE_PATH, start_firmware());
    b.loaded = false;
    {
        std::lock_guard lock(b.recorded_mutex);
        b.recorded.clear();
    }
    b.recorder = host::transport_add_hook([](const host::i2c_transfer &x, const std::function<int()> &pass_on) {
        // Passed on first, so that the result recorded is the one the driver gets. The lock is
        // taken after the call and not held during it.
        const int result = pass_on();
        transfer t{x.call, x.client, x.is_read, std::vector<uint8_t>(x.frame, x.frame + x.frame_len), x.answer_len,
                   result, {}};
        // Keeps just the bytes the result covers: a 16-byte read cut short to 15 records 15, and a
        // failed read records none.
        if (x.is_read && result > 0)
            t.answer.assign(x.answer, x.answer + std::min<size_t>(static_cast<size_t>(result), x.answer_len));
        auto &board = fb();
        std::lock_guard lock(board.recorded_mutex);
        board.recorded.push_back(std::move(t));
        return result;
    });
}

bool driver_load()
{
    auto &b = fb();
    PMD_FUZZ_CHECK(!b.loaded, "load of a loaded driver");
    host::insmod_hooks hooks;
    hooks.before_close = keep_counters;
    const auto result = host::insmod(PMD_DRIVER_MODULE, hooks);
    // A module whose init did not run is a broken test setup and aborts. An init that ran and
    // refused is a valid outcome, returned as false.
    PMD_FUZZ_CHECK(result.init_ran, "insmod: %s", result.error.c_str());
    if (!result.loaded) {
        const auto left = host::module_leftovers();
        PMD_FUZZ_CHECK(left.empty(), "a failed load left %s", left.front().c_str());
    }
    b.loaded = result.loaded;
    return result.loaded;
}

void driver_unload()
{
    auto &b = fb();
    PMD_FUZZ_CHECK(b.loaded, "unload of a driver not loaded");
    const int rc = host::rmmod();
    PMD_FUZZ_CHECK(rc == 0, "rmmod returned %d", rc);
    const auto left = host::module_leftovers();
    PMD_FUZZ_CHECK(left.empty(), "rmmod left %s", left.front().c_str());
    b.loaded = false;
}

bool driver_loaded()
{
    return fb().loaded;
}

void board_end()
{
    // The module has to go while the board under it is still running.
    if (fb().loaded)
        driver_unload();
    host::board_stop();
}

std::vector<transfer> take_transfers()
{
    auto &b = fb();
    std::lock_guard lock(b.recorded_mutex);
    // Hands over the list and leaves an empty one in a single step under the lock, so no transfer
    // is lost or given twice.
    return std::exchange(b.recorded, {});
}

uint64_t transport_calls()
{
    return host::transport_get_stats().calls;
}

bool read_board_file(const char *board_path, std::vector<uint8_t> &bytes)
{
    // The path is appended to root as text, so it must start with a slash. If the file cannot be
    // opened, bytes is left as it was.
    std::ifstream in(fb().root + board_path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void write_board_file(const char *board_path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(fb().root + board_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    PMD_FUZZ_CHECK(out.good(), "cannot write %s", board_path);
}

// Needs a loaded module, as symbol() aborts when a name is not found.
void check_idle_module(uint8_t sync, const char *after)
{
    PMD_FUZZ_CHECK(!host::mutex_held(symbol<struct mutex>("pmd_lock")), "pmd_lock held after %s", after);
    const int state = *symbol<int>("msg_state");
    PMD_FUZZ_CHECK(state == 0, "msg_state %d after %s", state, after);
    const int flag = *symbol<int>("retries_set_flag");
    const int counter = *symbol<int>("retries_counter");
    PMD_FUZZ_CHECK(flag == 0 && counter == 0, "retry budget %d/%d left after %s", flag, counter, after);
    const uint8_t bit = *symbol<uint8_t>("sync_bit");
    PMD_FUZZ_CHECK(bit <= 1, "sync_bit %u after %s", bit, after);
    PMD_FUZZ_CHECK(bit == sync, "sync_bit %u after %s, expected %u", bit, after, sync);
}

std::vector<uint8_t> module_reg_image()
{
    const uint8_t *image = *symbol<uint8_t *>("reg_file");
    const uint16_t size = *symbol<uint16_t>("reg_file_size");
    PMD_FUZZ_CHECK(image != nullptr, "no register-file image while loaded");
    // A copy, so the caller can keep it after the driver changes or frees the image.
    return std::vector<uint8_t>(image, image + size);
}

int module_msg_handler(uint32_t id, uint16_t *data, uint16_t length)
{
    // symbol() cannot be used here, because static_cast does not turn a void pointer into a
    // function pointer.
    auto handler = reinterpret_cast<int (*)(uint32_t, uint16_t *, uint16_t)>(host::module_symbol("pmd_msg_handler"));
    PMD_FUZZ_CHECK(handler != nullptr, "the loaded module has no pmd_msg_handler");
    return handler(id, data, length);
}

} // namespace pmd_fuzz
