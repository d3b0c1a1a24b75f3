// The character-device table and the opening of its devices.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "host/chrdev.h"
#include "host/context.h"
#include "host/module_loader.h"
#include "open_files.h"
#include "module_ownership.h"
#include "module_refs.h"

namespace host {
namespace {

// One range of minors, baseminor up to but not including baseminor + count, under one major. The
// name is copied, but fops stays the caller's pointer, so its table must outlive the entry.
struct region {
    unsigned major;
    unsigned baseminor;
    unsigned count;
    std::string name;
    const file_operations *fops; // null for a foreign driver's region
};

// The mutex guards both the regions and the hook. It is not recursive, so code that may come back
// to the table has to run after it is released.
struct chrdev_table {
    std::mutex mutex;
    std::vector<region> regions;
    std::function<void()> register_hook;
};

chrdev_table &the_chrdev_table()
{
    static chrdev_table t;
    return t;
}

bool overlaps(const region &r, unsigned major, unsigned baseminor, unsigned count)
{
    // Both ranges are half-open. Against minors 0 to 3 (base 0, count 4), minor 3 overlaps since 3
    // < 4 and 0 < 4, while minor 4 does not since 4 < 4 fails.
    return r.major == major && baseminor < r.baseminor + r.count && r.baseminor < baseminor + count;
}

int register_region(unsigned major, unsigned baseminor, unsigned count, const std::string &name,
                    const file_operations *fops)
{
    auto &t = the_chrdev_table();
    std::lock_guard lock(t.mutex);
    // Major 0 asks for a free major to be picked, which is then the return value; a fixed major
    // gives 0 on success.
    const bool dynamic = major == 0;
    if (dynamic) {
        // Searches downwards for a major with no region at all, whatever its minors: with 254 in
        // use, 253 is returned. The loop ends at 0 when all are taken.
        for (major = 254; major > 0; major--) {
            bool taken = false;
            for (auto &r : t.regions)
                taken = taken || r.major == major;
            if (!taken)
                break;
        }
        if (major == 0)
            return -EBUSY;
    }
    // Checked under the same lock as the insertion, so no two regions ever share a minor and
    // lookups find at most one.
    for (auto &r : t.regions) {
        if (overlaps(r, major, baseminor, count))
            return -EBUSY;
    }
    t.regions.push_back({major, baseminor, count, name, fops});
    return dynamic ? static_cast<int>(major) : 0;
}

} // namespace

int chrdev_open(unsigned major, unsigned minor, fmode_t mode)
{
    might_sleep("open");
    open_file *file = nullptr;
    {
        auto &t = the_chrdev_table();
        std::lock_guard lock(t.mutex);
        const file_operations *fops = nullptr;
        for (auto &r : t.regions) {
            if (overlaps(r, major, minor, 1))
                fops = r.fops;
        }
        // A minor that no region covers and one held by a foreign driver end alike here.
        if (fops == nullptr)
            return -ENXIO;
        // With the region in hand: a region in the table belongs to a module that is loaded and
        // has come as far as registering it, and the reference is refused to one whose init has
        // not returned 0 yet as to one whose code is going away.
        if (!try_module_get(fops->owner))
            return -ENXIO;
        file = file_create(fops, major, minor, mode);
    }
    // Called with the table unlocked, so whatever the open runs may use the table itself.
    return file_open(file);
}

bool chrdev_registered(unsigned major, unsigned baseminor, unsigned count)
{
    auto &t = the_chrdev_table();
    std::lock_guard lock(t.mutex);
    for (auto &r : t.regions) {
        // Wants the exact range: with minors 0 to 3 registered, asking for 0 to 1 gives false.
        if (r.major == major && r.baseminor == baseminor && r.count == count)
            return true;
    }
    return false;
}

std::vector<chrdev_region> chrdev_regions()
{
    auto &t = the_chrdev_table();
    std::lock_guard lock(t.mutex);
    std::vector<chrdev_region> regions;
    for (auto &r : t.regions)
        regions.push_back({r.major, r.baseminor, r.count, r.name, r.fops == nullptr});
    return regions;
}

std::string chrdev_owner_name(unsigned major, unsigned minor)
{
    auto &t = the_chrdev_table();
    std::lock_guard lock(t.mutex);
    for (auto &r : t.regions) {
        if (overlaps(r, major, minor, 1))
            return r.name;
    }
    return {};
}

int chrdev_register_foreign(unsigned major, unsigned baseminor, unsigned count, const std::string &name)
{
    // The null fops makes the numbers occupied but not openable, and keeps the region out of the
    // module's withdrawal.
    return register_region(major, baseminor, count, name, nullptr);
}

void chrdev_withdraw_module()
{
    {
        auto &t = the_chrdev_table();
        std::lock_guard lock(t.mutex);
        for (auto it = t.regions.begin(); it != t.regions.end();) {
            if (it->fops != nullptr && module_owns(it->fops)) {
                module_note_leftover("character device region " + std::to_string(it->major) + " \"" + it->name +
                                     "\" left registered");
                // erase invalidates the iterator and returns the next one, so only the other
                // branch advances.
                it = t.regions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Only a load that failed after registering its device can leave files open here: rmmod
    // goes ahead only while no file holds the module.
    files_withdraw_module();
}

void chrdev_reset()
{
    // Files go first, before the table lock is taken.
    files_reset();
    auto &t = the_chrdev_table();
    std::lock_guard lock(t.mutex);
    t.regions.clear();
    t.register_hook = nullptr;
}

void chrdev_set_register_hook(std::function<void()> hook)
{
    auto &t = the_chrdev_table();
    std::lock_guard lock(t.mutex);
    t.register_hook = std::move(hook);
}

} // namespace host

extern "C" int __register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
                                 const char *name, const struct file_operations *fops)
{
    host::might_sleep("__register_chrdev");
    const int rc = host::register_region(major, baseminor, count, name, fops);
    std::function<void()> hook;
    {
        auto &t = host::the_chrdev_table();
        std::lock_guard lock(t.mutex);
        // Copied under the lock and called outside it, so the hook may open or look up the new
        // region without deadlocking.
        hook = t.register_hook;
    }
    if (rc >= 0 && hook)
        hook();
    return rc;
}

extern "C" void __unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
                                    const char *)
{
    auto &t = host::the_chrdev_table();
    std::lock_guard lock(t.mutex);
    for (auto it = t.regions.begin(); it != t.regions.end(); ++it) {
        // The major must be the real one, not the 0 that asked for a dynamic one. A range that
        // matches no entry exactly changes nothing.
        if (it->major == major && it->baseminor == baseminor && it->count == count) {
            t.regions.erase(it);
            return;
        }
    }
}
