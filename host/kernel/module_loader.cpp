// insmod and rmmod. The driver is a shared object opened with its symbols local; its platform
// calls resolve against the host library.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "host/alloc.h"
#include "host/context.h"
#include "host/module_loader.h"
#include "module_ownership.h"
#include "module_refs.h"
#include "user_input/bounded_file.h"

namespace host {
namespace {

struct loaded_module {
    std::mutex sequence; // insmod and rmmod never overlap
    std::mutex state;    // guards what other services ask about while the module runs
    void *handle = nullptr;
    std::string path;
    struct module *record = nullptr;
    int (*init)(void) = nullptr;
    void (*exit)(void) = nullptr;
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::atomic<int> refs{0};
    std::atomic<bool> going{false};
    int calls = 0; // under state: the services' calls into the module under way (module_call)
    std::condition_variable calls_done;
    bool up = false; // its init has returned 0: its devices may be opened
    std::vector<std::string> leftovers;
    std::vector<std::string> withdrawn;
    uint64_t outstanding_at_load = 0;
    uint64_t files_mark = 0; // files and paths got from here on are the module's
    std::function<void()> before_close;
};

loaded_module &mod()
{
    static loaded_module m;
    return m;
}

// The object of a module kept mapped across rmmod (module_keep_mapped): its code closed while it
// is unloaded, and the pages it writes as they were when it was first opened, to be put back at
// the next insmod.
struct kept_object {
    bool keep = false;
    void *handle = nullptr;
    std::string path;
    struct segment {
        uintptr_t start;
        uintptr_t end;
        int prot;
    };
    std::vector<segment> closed; // the code: no access while unloaded
    struct page {
        uintptr_t start;
        std::vector<uint8_t> bytes; // empty: a zero page of the object's anonymous part
    };
    std::vector<page> pages;
    size_t page_size = 0;
};

kept_object &kept()
{
    static kept_object k;
    return k;
}

// Unseen by AddressSanitizer: the pages hold the redzones between the module's globals, which
// the sanitizer's own copy would take for an overflow. A plain loop of aligned words, which the
// compiler makes vector moves of (no check on each word's address stops it) but never a call of
// the intercepted memcpy.
#if defined(__clang__)
#define PMD_NO_MEMCPY_CALL no_builtin("memcpy")
#else
#define PMD_NO_MEMCPY_CALL optimize("no-tree-loop-distribute-patterns")
#endif
__attribute__((no_sanitize("address", "undefined"), PMD_NO_MEMCPY_CALL)) void copy_page(uintptr_t to,
                                                                                         const uint8_t *from,
                                                                                         size_t size)
{
    auto *dst = reinterpret_cast<uint64_t *>(to);
    const auto *src = reinterpret_cast<const uint64_t *>(from);
    for (size_t i = 0; i < size / sizeof(uint64_t); i++)
        dst[i] = src[i];
}

__attribute__((no_sanitize("address"))) bool page_is_zero(uintptr_t start, size_t size)
{
    const auto *words = reinterpret_cast<const volatile uint64_t *>(start);
    for (size_t i = 0; i < size / sizeof(uint64_t); i++) {
        if (words[i] != 0)
            return false;
    }
    return true;
}

struct keep_search {
    uintptr_t base;
    const char *name;
    kept_object *k;
};

int collect_kept(struct dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<keep_search *>(data);
    if (info->dlpi_addr != search->base || std::strcmp(info->dlpi_name, search->name) != 0)
        return 0;
    kept_object &k = *search->k;
    const uintptr_t page = k.page_size;
    auto down = [page](uintptr_t a) { return a & ~(page - 1); };
    auto up = [page](uintptr_t a) { return (a + page - 1) & ~(page - 1); };
    uintptr_t relro_start = 0;
    uintptr_t relro_end = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_GNU_RELRO) {
            relro_start = down(info->dlpi_addr + ph.p_vaddr);
            relro_end = down(info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        }
    }
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = down(info->dlpi_addr + ph.p_vaddr);
        const uintptr_t end = up(info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        if ((ph.p_flags & PF_X) != 0) {
            k.closed.push_back({start, end, (ph.p_flags & PF_R) ? PROT_READ | PROT_EXEC : PROT_EXEC});
            continue;
        }
        if ((ph.p_flags & PF_W) == 0)
            continue; // read-only data, the object's headers among it, which the loader's walks read
        const uintptr_t anonymous = up(info->dlpi_addr + ph.p_vaddr + ph.p_filesz);
        for (uintptr_t at = start; at < end; at += page) {
            if (at >= relro_start && at < relro_end)
                continue; // read-only once relocated
            if (at >= anonymous && page_is_zero(at, page)) {
                k.pages.push_back({at, {}});
                continue;
            }
            std::vector<uint8_t> bytes(page);
            copy_page(reinterpret_cast<uintptr_t>(bytes.data()), reinterpret_cast<const uint8_t *>(at), page);
            k.pages.push_back({at, std::move(bytes)});
        }
    }
    return 1;
}

// The object just opened, as the next insmods are to find it.
void keep_object(void *handle, const std::string &path)
{
    kept_object &k = kept();
    struct link_map *map = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &map);
    k.handle = handle;
    k.path = path;
    k.closed.clear();
    k.pages.clear();
    k.page_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    keep_search search{map->l_addr, map->l_name, &k};
    dl_iterate_phdr(collect_kept, &search);
}

void close_kept_object()
{
    for (const auto &segment : kept().closed)
        mprotect(reinterpret_cast<void *>(segment.start), segment.end - segment.start, PROT_NONE);
}

// The kept object with every writable page as it was first opened: its zero pages given back
// to the system, which hands out fresh zero pages where they are touched again.
void reopen_kept_object()
{
    kept_object &k = kept();
    for (const auto &segment : k.closed)
        mprotect(reinterpret_cast<void *>(segment.start), segment.end - segment.start, segment.prot);
    for (size_t i = 0; i < k.pages.size();) {
        if (!k.pages[i].bytes.empty()) {
            copy_page(k.pages[i].start, k.pages[i].bytes.data(), k.page_size);
            i++;
            continue;
        }
        size_t j = i;
        while (j < k.pages.size() && k.pages[j].bytes.empty() &&
               k.pages[j].start == k.pages[i].start + (j - i) * k.page_size)
            j++;
        madvise(reinterpret_cast<void *>(k.pages[i].start), (j - i) * k.page_size, MADV_DONTNEED);
        i = j;
    }
}

struct range_search {
    uintptr_t base;
    const char *name;
    std::vector<std::pair<uintptr_t, uintptr_t>> *ranges;
};

// Called by dl_iterate_phdr for each loaded object: 0 moves on to the next, 1 ends the search once
// the module is found.
int collect_ranges(struct dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<range_search *>(data);
    if (info->dlpi_addr != search->base || std::strcmp(info->dlpi_name, search->name) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
            // The size in memory, not in the file, so zero-filled data counts as the module's too.
            // A segment at offset 0x1000 with size 0x2000 covers base+0x1000 up to, but not
            // including, base+0x3000.
            search->ranges->push_back({start, start + ph.p_memsz});
        }
    }
    return 1;
}

struct withdraw_registry {
    // Held for a whole withdraw pass, so that an unregistered function is never running.
    std::mutex mutex;
    std::vector<void (*)()> functions;
};

withdraw_registry &withdraws()
{
    static withdraw_registry r;
    return r;
}

// Must run while the object is still mapped, since stopping a thread waits for its function to
// return. The caller must not hold `state`: threads_withdraw_module takes it through module_owns.
void withdraw_everything()
{
    timers_withdraw_module();
    {
        auto &r = withdraws();
        // A withdraw function must not register or unregister one itself, as this lock is not
        // recursive.
        std::lock_guard lock(r.mutex);
        for (auto withdraw : r.functions)
            withdraw();
    }
    threads_withdraw_module();
    chrdev_withdraw_module();
}

// The module is going: no call into it begins from here on, and those under way are waited
// for, so that neither its exit nor the undoing of a failed load runs beside a handler of it.
void mark_going(loaded_module &m)
{
    std::unique_lock lock(m.state);
    m.going = true;
    m.calls_done.wait(lock, [&] { return m.calls == 0; });
}

bool owns_locked(const loaded_module &m, const void *addr)
{
    const auto a = reinterpret_cast<uintptr_t>(addr);
    for (const auto &[start, end] : m.ranges) {
        if (a >= start && a < end)
            return true;
    }
    return false;
}

// Closes the object and checks that it is really gone, so the next load starts afresh.
void close_module(loaded_module &m)
{
    const uint64_t outstanding = alloc_get_stats().outstanding;
    if (outstanding > m.outstanding_at_load)
        m.leftovers.push_back(std::to_string(outstanding - m.outstanding_at_load) +
                              " allocations not freed");
    for (auto &left : kfiles_withdraw_since(m.files_mark))
        m.leftovers.push_back(std::move(left));
    if (m.before_close)
        std::exchange(m.before_close, nullptr)();
    if (kept().keep && kept().handle == m.handle) {
        close_kept_object();
    } else {
        dlclose(m.handle);
        if (void *again = dlopen(m.path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            m.leftovers.push_back("module object still mapped after close");
            dlclose(again);
        }
    }
    std::lock_guard lock(m.state);
    m.handle = nullptr;
    m.record = nullptr;
    m.init = nullptr;
    m.exit = nullptr;
    m.ranges.clear();
    m.going = false;
    m.up = false;
    m.refs = 0;
}

} // namespace

// Names only: insmod checks a module's dependencies against this list and loads nothing for them.
const std::vector<std::string> &provided_modules()
{
    static const std::vector<std::string> names = {"gpon_phy_i2c", "gpon_stack", "mirex", "tolva_core",
                                                   "tolva_system"};
    return names;
}

insmod_result insmod(const std::string &path, const insmod_hooks &hooks)
{
    might_sleep("insmod");
    auto &m = mod();
    std::lock_guard sequence(m.sequence);
    insmod_result result;
    if (m.handle != nullptr) {
        result.error = "module already loaded";
        return result;
    }
    // The dynamic loader's own open would wait on a FIFO for a writer, and read a device. A name
    // without a '/' is the loader's to search for among the system's libraries.
    if (const std::string refused = path.find('/') == std::string::npos ? std::string() : user_input::special_file_refusal(path);
        !refused.empty()) {
        result.error = path + ": " + refused + ", not a module file";
        return result;
    }
    void *handle = nullptr;
    if (kept().keep && kept().handle != nullptr && kept().path == path) {
        reopen_kept_object();
        handle = kept().handle;
    } else {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *why = dlerror();
            result.error = why != nullptr ? why : "cannot open module";
            return result;
        }
    }
    auto *record = static_cast<struct module *>(dlsym(handle, "__this_module"));
    auto init = reinterpret_cast<int (*)(void)>(dlsym(handle, "init_module"));
    auto exit = reinterpret_cast<void (*)(void)>(dlsym(handle, "cleanup_module"));
    if (record == nullptr || init == nullptr || exit == nullptr) {
        dlclose(handle);
        result.error = path + ": not a module (no __this_module, init_module or cleanup_module)";
        return result;
    }
    for (const char *const *dep = record->depends; dep != nullptr && *dep != nullptr; dep++) {
        const auto &provided = provided_modules();
        if (std::find(provided.begin(), provided.end(), *dep) == provided.end()) {
            dlclose(handle);
            result.error = std::string("module needs ") + *dep + ", which is not loaded";
            return result;
        }
    }
    if (kept().keep && kept().handle == nullptr)
        keep_object(handle, path);
    struct link_map *map = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &map);
    {
        std::lock_guard lock(m.state);
        m.handle = handle;
        m.path = path;
        m.record = record;
        m.init = init;
        m.exit = exit;
        m.leftovers.clear();
        m.withdrawn.clear();
        m.ranges.clear();
        range_search search{map->l_addr, map->l_name, &m.ranges};
        dl_iterate_phdr(collect_ranges, &search);
        m.outstanding_at_load = alloc_get_stats().outstanding;
        m.files_mark = kfiles_mark();
        m.before_close = hooks.before_close;
    }

    if (hooks.before_init) {
        result.error = hooks.before_init();
        if (!result.error.empty()) {
            close_module(m);
            return result;
        }
    }
    result.init_ran = true;
    result.init_result = init();
    if (hooks.after_init)
        hooks.after_init(result.init_result);
    if (result.init_result == 0) {
        std::lock_guard lock(m.state);
        m.up = true;
        result.loaded = true;
        return result;
    }
    mark_going(m);
    withdraw_everything();
    close_module(m);
    return result;
}

int rmmod()
{
    might_sleep("rmmod");
    auto &m = mod();
    std::lock_guard sequence(m.sequence);
    if (m.handle == nullptr)
        return -ENOENT;
    {
        // Going under the same lock as the check, as the kernel's try_stop_module: an open that
        // comes after the check gets no reference (try_module_get), so no file holds the module
        // while its exit runs and the withdraw revokes its files.
        std::lock_guard lock(m.state);
        if (m.refs.load() > 0)
            return -EBUSY;
        m.going = true;
        m.leftovers.clear();
        m.withdrawn.clear();
    }
    mark_going(m);
    m.exit();
    withdraw_everything();
    close_module(m);
    return 0;
}

namespace {

void open_kept_code()
{
    for (const auto &segment : kept().closed)
        mprotect(reinterpret_cast<void *>(segment.start), segment.end - segment.start, segment.prot);
}

} // namespace

void module_keep_mapped()
{
    std::lock_guard sequence(mod().sequence);
    if (kept().keep)
        return;
    kept().keep = true;
    // The object's own finalisers run as the program ends, whether or not it is loaded then.
    std::atexit(open_kept_code);
}

void module_kept_code_open()
{
    std::lock_guard sequence(mod().sequence);
    open_kept_code();
}

bool module_loaded()
{
    std::lock_guard lock(mod().state);
    return mod().handle != nullptr;
}

std::string module_description()
{
    std::lock_guard lock(mod().state);
    return mod().record != nullptr && mod().record->description != nullptr ? mod().record->description : "";
}

// The address is valid only until the module is unloaded.
void *module_symbol(const char *name)
{
    std::lock_guard lock(mod().state);
    return mod().handle != nullptr ? dlsym(mod().handle, name) : nullptr;
}

std::vector<std::string> module_leftovers()
{
    std::lock_guard lock(mod().state);
    return mod().leftovers;
}

std::vector<std::string> module_withdrawn()
{
    std::lock_guard lock(mod().state);
    return mod().withdrawn;
}

// A function registered twice is kept once, so it runs once in a pass.
void module_register_withdraw(void (*withdraw)())
{
    auto &r = withdraws();
    std::lock_guard lock(r.mutex);
    if (std::find(r.functions.begin(), r.functions.end(), withdraw) == r.functions.end())
        r.functions.push_back(withdraw);
}

void module_unregister_withdraw(void (*withdraw)())
{
    auto &r = withdraws();
    std::lock_guard lock(r.mutex);
    r.functions.erase(std::remove(r.functions.begin(), r.functions.end(), withdraw), r.functions.end());
}

bool module_owns(const void *addr)
{
    std::lock_guard lock(mod().state);
    return owns_locked(mod(), addr);
}

module_call::module_call(const void *handler)
{
    auto &m = mod();
    std::lock_guard lock(m.state);
    if (!owns_locked(m, handler))
        return;
    if (m.going) {
        allowed_ = false;
        return;
    }
    m.calls++;
    counted_ = true;
}

module_call::~module_call()
{
    if (!counted_)
        return;
    auto &m = mod();
    std::lock_guard lock(m.state);
    if (--m.calls == 0)
        m.calls_done.notify_all();
}

void module_note_leftover(const std::string &what)
{
    std::lock_guard lock(mod().state);
    mod().leftovers.push_back(what);
}

void module_note_withdrawn(const std::string &what)
{
    std::lock_guard lock(mod().state);
    mod().withdrawn.push_back(what);
}

// A null owner has nothing to count and succeeds. Otherwise the owner must be the loaded record,
// with init finished and no unload begun. Each success needs a module_put, or rmmod keeps
// answering -EBUSY.
bool try_module_get(struct module *owner)
{
    auto &m = mod();
    if (owner == nullptr)
        return true;
    std::lock_guard lock(m.state);
    if (owner != m.record)
        return false;
    if (m.going || !m.up)
        return false;
    m.refs++;
    return true;
}

void module_put(struct module *owner)
{
    auto &m = mod();
    if (owner == nullptr)
        return;
    std::lock_guard lock(m.state);
    // A record that is not the loaded one is ignored, so a late put cannot change the count of the
    // next module.
    if (owner == m.record)
        m.refs--;
}

} // namespace host
