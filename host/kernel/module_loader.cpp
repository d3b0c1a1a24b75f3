// insmod and rmmod. The driver is a shared object opened with its symbols local; its platform
// calls resolve against the host library.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "host/alloc.h"
#include "host/bounded_file.h"
#include "host/context.h"
#include "host/module_loader.h"
#include "module_ownership.h"
#include "module_refs.h"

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

struct range_search {
    uintptr_t base;
    const char *name;
    std::vector<std::pair<uintptr_t, uintptr_t>> *ranges;
};

int collect_ranges(struct dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<range_search *>(data);
    if (info->dlpi_addr != search->base || std::strcmp(info->dlpi_name, search->name) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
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

void withdraw_everything()
{
    timers_withdraw_module();
    {
        auto &r = withdraws();
        std::lock_guard lock(r.mutex);
        for (auto withdraw : r.functions)
            withdraw();
    }
    threads_withdraw_module();
    chrdev_withdraw_module();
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
    dlclose(m.handle);
    if (void *again = dlopen(m.path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        m.leftovers.push_back("module object still mapped after close");
        dlclose(again);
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
    if (const std::string refused = path.find('/') == std::string::npos ? std::string() : special_file_refusal(path);
        !refused.empty()) {
        result.error = path + ": " + refused + ", not a module file";
        return result;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        result.error = why != nullptr ? why : "cannot open module";
        return result;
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
    {
        std::lock_guard lock(m.state);
        m.going = true;
    }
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
        // No new reference can be taken once the module is going.
        std::lock_guard lock(m.state);
        if (m.refs.load() > 0)
            return -EBUSY;
        m.going = true;
        m.leftovers.clear();
        m.withdrawn.clear();
    }
    m.exit();
    withdraw_everything();
    close_module(m);
    return 0;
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
    const auto a = reinterpret_cast<uintptr_t>(addr);
    std::lock_guard lock(mod().state);
    for (auto &[start, end] : mod().ranges) {
        if (a >= start && a < end)
            return true;
    }
    return false;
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
    if (owner == m.record)
        m.refs--;
}

} // namespace host
