#include "fuzz_board.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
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
#include <optional>
#include <utility>

#include "driver/core/pmd_module.h"
#include "driver/platform/kernel_sync.h"
#include "driver/regfile/pmd_file.h"
#include "host/alloc.h"
#include "host/board.h"
#include "host/clock.h"
#include "host/file_table.h"
#include "host/files.h"
#include "host/kernel_log.h"
#include "host/module_loader.h"
#include "host/mutex.h"
#include "host/transport.h"
#include "host/user_space.h"
#include "model/pmd_model.h"

namespace pmd_fuzz {
namespace {

// The driver module's coverage counters, as libFuzzer reads them: the module announces its own
// counters to module_counters.c, and they are added in here at the end of each input and before
// each load's code goes away, and cleared at the start of each input. libFuzzer reads every byte
// of the room after every input: room for the module's thousand or so, and some to grow.
constexpr size_t driver_counters_room = 1 << 12;
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t driver_counters[driver_counters_room];

// The loaded module's objects the targets read, found once per load.
struct module_view {
    struct mutex *lock = nullptr;
    int *msg_state = nullptr;
    int *retries_set_flag = nullptr;
    int *retries_counter = nullptr;
    uint8_t *sync_bit = nullptr;
    uint8_t **reg_file = nullptr;
    uint16_t *reg_file_size = nullptr;
    int (*msg_handler)(uint32_t, uint16_t *, uint16_t) = nullptr;
    uint8_t *const *counters_start = nullptr;
    uint8_t *const *counters_stop = nullptr;
};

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

module_view view_of_loaded_module()
{
    module_view v;
    v.lock = symbol<struct mutex>("pmd_lock");
    v.msg_state = symbol<int>("msg_state");
    v.retries_set_flag = symbol<int>("retries_set_flag");
    v.retries_counter = symbol<int>("retries_counter");
    v.sync_bit = symbol<uint8_t>("sync_bit");
    v.reg_file = symbol<uint8_t *>("reg_file");
    v.reg_file_size = symbol<uint16_t>("reg_file_size");
    v.msg_handler = reinterpret_cast<int (*)(uint32_t, uint16_t *, uint16_t)>(symbol<void>("pmd_msg_handler"));
    v.counters_start = symbol<uint8_t *const>("pmd_fuzz_counters_start");
    v.counters_stop = symbol<uint8_t *const>("pmd_fuzz_counters_stop");
    PMD_FUZZ_CHECK(*v.counters_start != nullptr, "the driver module does not announce its coverage counters");
    const size_t n = static_cast<size_t>(*v.counters_stop - *v.counters_start);
    PMD_FUZZ_CHECK(n <= driver_counters_room, "the driver module has %zu coverage counters, room for %zu", n,
                   driver_counters_room);
    return v;
}

// What the first load left, which every input starts from.
struct baseline {
    pmd_model::saved_state chip;
    std::vector<uint8_t> files[2];
    unsigned modes[2] = {};
    std::vector<uint8_t> image;
    uint64_t outstanding_loaded = 0;   // allocations held while the driver is loaded
    uint64_t outstanding_unloaded = 0; // and while it is not
};

struct fuzz_board {
    std::string root;
    bool booted = false;
    std::mutex recorded_mutex;
    std::vector<transfer> recorded;
    std::vector<transfer> taken; // what the last take_transfers returned
    bool loaded = false;
    module_view module;
    std::optional<baseline> start;
    unsigned files_changed = 0; // by a call of this input, as files_touched tells them
    bool memories_written = false; // a frame wrote IRAM or DRAM in this input
};

fuzz_board &fb()
{
    static fuzz_board b;
    return b;
}

// Not itself counted: a loop of a thousand counted compares would cost more than the input; nor
// checked word by word, so that it runs as a few vector operations over the two arrays, plain
// data the module and this harness own.
__attribute__((no_sanitize("coverage", "address", "undefined"))) void merge_counters()
{
    const module_view &v = fb().module;
    const uint8_t *from = *v.counters_start;
    const size_t n = static_cast<size_t>(*v.counters_stop - from);
    uint8_t *to = driver_counters;
    for (size_t i = 0; i < n; i++)
        to[i] = from[i] > to[i] ? from[i] : to[i];
}

void clear_counters()
{
    const module_view &v = fb().module;
    std::memset(*v.counters_start, 0, static_cast<size_t>(*v.counters_stop - *v.counters_start));
}

void remove_root()
{
    // The parent is the directory mkdtemp() made, so this removes it along with root. Errors are
    // ignored, as the process is ending.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(fb().root).parent_path(), ignored);
}

// In memory where the machine has a tmpfs at /dev/shm, else under /tmp.
std::string make_root()
{
    struct stat st {};
    const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK | X_OK) == 0;
    std::string dir = std::string(shm ? "/dev/shm" : "/tmp") + "/pmd-fuzz-XXXXXX";
    PMD_FUZZ_CHECK(mkdtemp(dir.data()) != nullptr, "cannot make a temporary directory");
    std::atexit(remove_root);
    return dir + "/root";
}

// The board's threads hand each request, tick and alarm on to one another, as the kernel's
// contexts do: on one CPU each handing on is a switch, where across CPUs it is a wake-up of a
// sleeping one, several times dearer. The board and the fuzzer go on one of the CPUs the process
// may use, a different one for the workers of a run of several (by process id), as batch work:
// a thread woken there waits for the one that woke it to wait in its turn, rather than take the
// CPU at once only to find the lock it needs still held, which cost two switches more at each
// handing on. PMD_FUZZ_ANY_CPU leaves them where and as the system puts them.
void keep_to_one_cpu()
{
    cpu_set_t allowed;
    if (std::getenv("PMD_FUZZ_ANY_CPU") != nullptr || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    const int count = CPU_COUNT(&allowed);
    int pick = static_cast<int>(getpid() % count);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &allowed) && pick-- == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            // The board's threads, started after this, take the policy from this thread.
            const struct sched_param batch {};
            sched_setscheduler(0, SCHED_BATCH, &batch);
            return;
        }
    }
}

void boot()
{
    auto &b = fb();
    keep_to_one_cpu();
    b.root = make_root();
    // More than most requests make; a download's list grows once and keeps its room.
    b.recorded.reserve(32);
    b.taken.reserve(32);
    host::board_options options;
    options.virtual_clock = true;
    options.root = b.root;
    options.keep_frame_record = false; // the recorder below keeps what the targets read
    const std::string error = host::board_start({}, options);
    PMD_FUZZ_CHECK(error.empty(), "board_start: %s", error.c_str());
    // Only what the driver says is kept; the log facility stays on, so every line is formatted.
    host::log_set_mirror(nullptr);
    write_board_file(PMD_FW_IMAGE_PATH, start_firmware());
    host::transport_add_hook([](const host::i2c_transfer &x, const std::function<int()> &pass_on) {
        const int result = pass_on();
        auto &board = fb();
        std::lock_guard lock(board.recorded_mutex);
        board.memories_written = board.memories_written || (!x.is_read && x.client != PMD_I2C_CLIENT_REG);
        transfer &t = board.recorded.emplace_back();
        t.call = x.call;
        t.client = x.client;
        t.is_read = x.is_read;
        t.frame = frame_bytes(x.frame, x.frame_len);
        t.asked = x.answer_len;
        t.result = result;
        if (x.is_read && result > 0)
            t.answer = frame_bytes(x.answer, std::min<size_t>(static_cast<size_t>(result), x.answer_len));
        return result;
    });
    b.booted = true;
    // Kept mapped between an rmmod and the next insmod, but for a coverage build, whose counters
    // lie in the module's writable pages, which an insmod of a kept module puts back.
    if (std::getenv("PMD_FUZZ_FRESH_MODULE") == nullptr)
        host::module_keep_mapped();

    baseline start;
    start.outstanding_unloaded = host::alloc_get_stats().outstanding;
    PMD_FUZZ_CHECK(driver_load(), "a default board did not come up");
    host::board_quiesce();
    start.outstanding_loaded = host::alloc_get_stats().outstanding;
    start.chip = host::board_pmd().save_state();
    for (int i = 0; i < 2; i++) {
        struct stat st {};
        PMD_FUZZ_CHECK(read_board_file(board_files[i], start.files[i]) && stat((b.root + board_files[i]).c_str(), &st) == 0,
                       "%s missing after the first load", board_files[i]);
        start.modes[i] = st.st_mode & 07777;
    }
    const auto image = module_reg_image();
    start.image.assign(image.begin(), image.end());
    b.start = std::move(start);
    // At the run's end, before the board's services go with the program's statics; the module's
    // code opened again after, for what the module itself runs at exit.
    std::atexit([] {
        host::board_stop();
        host::module_kept_code_open();
    });
}

// The files a call could have changed written back as the first load left them, with no look at
// what they hold first: a file a call changed needs writing, and the look costs as many calls.
void restore_files(unsigned which)
{
    auto &b = fb();
    for (int i = 0; i < 2; i++) {
        if ((which & (1u << i)) == 0)
            continue;
        const std::string path = b.root + board_files[i];
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, b.start->modes[i]);
        const auto &bytes = b.start->files[i];
        PMD_FUZZ_CHECK(fd >= 0 && ::fchmod(fd, b.start->modes[i]) == 0 &&
                           ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::close(fd) == 0,
                       "cannot write %s back", board_files[i]);
    }
}

// The files a call at this board path could have changed, as files_touched tells them.
unsigned files_at(const std::string &path)
{
    constexpr unsigned both = 3;
    const size_t last = path.rfind('/');
    if (path.empty() || path[0] != '/' || last == std::string::npos || last + 1 == path.size() ||
        path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos || path.compare(last, std::string::npos, "/.") == 0 ||
        path.compare(last, std::string::npos, "/..") == 0)
        return both;
    unsigned files = 0;
    for (int i = 0; i < 2; i++) {
        const char *slash = std::strrchr(board_files[i], '/');
        const size_t dir = static_cast<size_t>(slash - board_files[i]);
        if (dir == last && path.compare(0, dir, board_files[i], dir) == 0)
            files |= 1u << i;
    }
    return files != 0 ? files : both;
}

// The records of the input, let go of within it: libFuzzer takes an input that frees less than it
// allocated for one that leaks, and runs it again to see.
void forget_the_input()
{
    files_touched();
    host::log_clear();
    host::board_calls_clear();
    take_transfers();
}

void reset_faults()
{
    host::transport_fail_call(0);
    host::transport_short_call(0);
}

} // namespace

frame_bytes::frame_bytes(const uint8_t *bytes, size_t n) : n_(n)
{
    PMD_FUZZ_CHECK(n <= room, "a frame of %zu bytes, past the %zu any request makes", n, room);
    if (n != 0)
        std::memcpy(bytes_, bytes, n);
}

bool frame_bytes::same(const uint8_t *bytes, size_t n) const
{
    return n == n_ && (n == 0 || std::memcmp(bytes, bytes_, n) == 0);
}

const std::vector<uint8_t> &start_firmware()
{
    static const std::vector<uint8_t> image = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                               0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    return image;
}

void input_begin()
{
    auto &b = fb();
    if (!b.booted)
        boot();
    const baseline &start = *b.start;
    reset_faults();
    host::board_pmd().restore_state(start.chip, b.memories_written);
    restore_files(files_touched() | b.files_changed);
    b.files_changed = 0;
    if (!b.loaded) {
        PMD_FUZZ_CHECK(driver_load(), "the driver did not come up again on the board's first state");
        host::board_quiesce();
        // The load's own traffic moved the chip on; every input starts where the first load left it.
        host::board_pmd().restore_state(start.chip);
        files_touched();
    }
    b.memories_written = false;
    // What a load from the files would hold, as the first one did.
    *b.module.sync_bit = 1;
    PMD_FUZZ_CHECK(*b.module.reg_file_size == start.image.size(), "the register-file image is %u bytes",
                   *b.module.reg_file_size);
    std::copy(start.image.begin(), start.image.end(), *b.module.reg_file);
    host::log_clear();
    host::board_calls_clear();
    host::kfile_calls_clear();
    take_transfers();
    clear_counters();
    set_log_level(host::log_level_off);
}

void set_log_level(int level)
{
    host::log_facility_set_level(PMD_LOG_ID, level);
}

void input_end()
{
    auto &b = fb();
    host::board_quiesce();
    PMD_FUZZ_CHECK(host::descriptors_open() == 0, "%u descriptors left open", host::descriptors_open());
    PMD_FUZZ_CHECK(host::user_mappings() == 0, "%zu user mappings left", host::user_mappings());
    PMD_FUZZ_CHECK(host::kfile_open_files() == 0 && host::kfile_held_paths() == 0, "%u files open and %u paths held",
                   host::kfile_open_files(), host::kfile_held_paths());
    const uint64_t outstanding = host::alloc_get_stats().outstanding;
    const uint64_t expected = b.loaded ? b.start->outstanding_loaded : b.start->outstanding_unloaded;
    PMD_FUZZ_CHECK(outstanding == expected, "%llu allocations held after the input, %llu expected",
                   (unsigned long long)outstanding, (unsigned long long)expected);
    if (!b.loaded) {
        forget_the_input();
        return;
    }
    PMD_FUZZ_CHECK(!host::mutex_held(b.module.lock), "pmd_lock held after the input");
    PMD_FUZZ_CHECK(*b.module.msg_state == 0 && *b.module.retries_set_flag == 0 && *b.module.retries_counter == 0,
                   "the message machine is not idle after the input");
    PMD_FUZZ_CHECK(!host::board_pmd().alarm_asserted(), "an alarm was left unanswered");
    PMD_FUZZ_CHECK(host::clock_pending_timers() == 1, "%u timers pending after the input", host::clock_pending_timers());
    merge_counters();
    forget_the_input();
}

bool driver_load()
{
    auto &b = fb();
    PMD_FUZZ_CHECK(!b.loaded, "load of a loaded driver");
    host::insmod_hooks hooks;
    hooks.before_close = merge_counters;
    const auto result = host::insmod(PMD_DRIVER_MODULE, hooks);
    PMD_FUZZ_CHECK(result.init_ran, "insmod: %s", result.error.c_str());
    if (!result.loaded) {
        const auto left = host::module_leftovers();
        PMD_FUZZ_CHECK(left.empty(), "a failed load left %s", left.front().c_str());
        return false;
    }
    b.loaded = true;
    b.module = view_of_loaded_module();
    return true;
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
    b.module = {};
}

bool driver_loaded()
{
    return fb().loaded;
}

const std::vector<transfer> &take_transfers()
{
    auto &b = fb();
    std::lock_guard lock(b.recorded_mutex);
    b.taken.clear();
    b.taken.swap(b.recorded);
    return b.taken;
}

uint64_t transport_calls()
{
    return host::transport_get_stats().calls;
}

bool read_board_file(const char *board_path, std::vector<uint8_t> &bytes)
{
    const int fd = ::open((fb().root + board_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    bytes.resize(ok ? static_cast<size_t>(st.st_size) : 0);
    ok = ok && ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    PMD_FUZZ_CHECK(ok, "cannot read %s", board_path);
    return true;
}

void write_board_file(const char *board_path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(fb().root + board_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    PMD_FUZZ_CHECK(out.good(), "cannot write %s", board_path);
}

unsigned files_touched()
{
    unsigned touched = 0;
    host::kfile_calls_each([&](const host::file_call &call) {
        switch (call.op) {
        case host::file_op::rename:
            touched |= files_at(call.new_path);
            [[fallthrough]];
        case host::file_op::write:
        case host::file_op::unlink:
        case host::file_op::chmod:
        case host::file_op::chown:
            touched |= files_at(call.path);
            break;
        case host::file_op::open:
            if (call.host_flags >= 0 && (call.host_flags & (O_CREAT | O_TRUNC)) != 0)
                touched |= files_at(call.path);
            break;
        default:
            break;
        }
    });
    host::kfile_calls_clear();
    fb().files_changed |= touched;
    return touched;
}

void check_idle_module(uint8_t sync, const char *after)
{
    const module_view &v = fb().module;
    PMD_FUZZ_CHECK(!host::mutex_held(v.lock), "pmd_lock held after %s", after);
    PMD_FUZZ_CHECK(*v.msg_state == 0, "msg_state %d after %s", *v.msg_state, after);
    PMD_FUZZ_CHECK(*v.retries_set_flag == 0 && *v.retries_counter == 0, "retry budget %d/%d left after %s",
                   *v.retries_set_flag, *v.retries_counter, after);
    PMD_FUZZ_CHECK(*v.sync_bit <= 1, "sync_bit %u after %s", *v.sync_bit, after);
    PMD_FUZZ_CHECK(*v.sync_bit == sync, "sync_bit %u after %s, expected %u", *v.sync_bit, after, sync);
}

std::span<const uint8_t> module_reg_image()
{
    const module_view &v = fb().module;
    PMD_FUZZ_CHECK(*v.reg_file != nullptr, "no register-file image while loaded");
    return {*v.reg_file, *v.reg_file_size};
}

int module_msg_handler(uint32_t id, uint16_t *data, uint16_t length)
{
    return fb().module.msg_handler(id, data, length);
}

} // namespace pmd_fuzz

// Allocation and free stacks of six frames rather than thirty: every allocation records one, and
// six reach from the allocator to the driver's call. ASAN_OPTIONS can ask for more when a report
// is replayed (malloc_context_size=30).
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=6";
}
