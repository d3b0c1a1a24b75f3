// The character-device table and files opened on it.
#include <mutex>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "host/chrdev.h"
#include "host/context.h"
#include "host/module_loader.h"
#include "module_ownership.h"
#include "module_refs.h"

namespace host {
namespace {

struct region {
    unsigned major;
    unsigned baseminor;
    unsigned count;
    std::string name;
    const file_operations *fops; // null for a foreign driver's region
};

struct chrdev_table {
    std::mutex mutex;
    std::vector<region> regions;
};

chrdev_table &table()
{
    static chrdev_table t;
    return t;
}

bool overlaps(const region &r, unsigned major, unsigned baseminor, unsigned count)
{
    return r.major == major && baseminor < r.baseminor + r.count && r.baseminor < baseminor + count;
}

int register_region(unsigned major, unsigned baseminor, unsigned count, const std::string &name,
                    const file_operations *fops)
{
    auto &t = table();
    std::lock_guard lock(t.mutex);
    const bool dynamic = major == 0;
    if (dynamic) {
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
    for (auto &r : t.regions) {
        if (overlaps(r, major, baseminor, count))
            return -EBUSY;
    }
    t.regions.push_back({major, baseminor, count, name, fops});
    return dynamic ? static_cast<int>(major) : 0;
}

} // namespace

struct open_file::impl {
    struct file file {};
    struct inode inode {};
    struct module *owner = nullptr;
    bool closed = false;
};

open_file::open_file(std::unique_ptr<impl> p) : impl_(std::move(p)) {}

open_file::~open_file()
{
    if (impl_ == nullptr || impl_->closed)
        return;
    impl_->closed = true;
    if (impl_->file.f_op->release != nullptr)
        impl_->file.f_op->release(&impl_->inode, &impl_->file);
    module_put(impl_->owner);
}

std::unique_ptr<open_file> chrdev_open(unsigned major, unsigned minor, int *error)
{
    might_sleep("open");
    int dummy = 0;
    int &err = error != nullptr ? *error : dummy;
    const file_operations *fops = nullptr;
    {
        auto &t = table();
        std::lock_guard lock(t.mutex);
        for (auto &r : t.regions) {
            if (overlaps(r, major, minor, 1))
                fops = r.fops;
        }
    }
    if (fops == nullptr) {
        err = -ENXIO;
        return nullptr;
    }
    auto p = std::make_unique<open_file::impl>();
    p->owner = fops->owner;
    if (!try_module_get(p->owner)) {
        err = -ENXIO;
        return nullptr;
    }
    p->file.f_op = fops;
    p->inode.i_rdev_major = major;
    p->inode.i_rdev_minor = minor;
    if (fops->open != nullptr) {
        const int rc = fops->open(&p->inode, &p->file);
        if (rc != 0) {
            module_put(p->owner);
            err = rc;
            return nullptr;
        }
    }
    err = 0;
    return std::make_unique<open_file>(std::move(p));
}

long file_ioctl(open_file &file, unsigned int cmd, unsigned long arg)
{
    auto &f = file.get();
    if (f.file.f_op->unlocked_ioctl == nullptr)
        return -ENOTTY;
    return f.file.f_op->unlocked_ioctl(&f.file, cmd, arg);
}

void file_close(std::unique_ptr<open_file> file)
{
    file.reset();
}

bool chrdev_registered(unsigned major, unsigned baseminor, unsigned count)
{
    auto &t = table();
    std::lock_guard lock(t.mutex);
    for (auto &r : t.regions) {
        if (r.major == major && r.baseminor == baseminor && r.count == count)
            return true;
    }
    return false;
}

std::string chrdev_owner_name(unsigned major, unsigned minor)
{
    auto &t = table();
    std::lock_guard lock(t.mutex);
    for (auto &r : t.regions) {
        if (overlaps(r, major, minor, 1))
            return r.name;
    }
    return {};
}

int chrdev_register_foreign(unsigned major, unsigned baseminor, unsigned count, const std::string &name)
{
    return register_region(major, baseminor, count, name, nullptr);
}

void chrdev_withdraw_module()
{
    auto &t = table();
    std::lock_guard lock(t.mutex);
    for (auto it = t.regions.begin(); it != t.regions.end();) {
        if (it->fops != nullptr && module_owns(it->fops)) {
            module_note_leftover("character device region " + std::to_string(it->major) + " \"" + it->name +
                                 "\" left registered");
            it = t.regions.erase(it);
        } else {
            ++it;
        }
    }
}

void chrdev_reset()
{
    auto &t = table();
    std::lock_guard lock(t.mutex);
    t.regions.clear();
}

} // namespace host

extern "C" int __register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
                                 const char *name, const struct file_operations *fops)
{
    host::might_sleep("__register_chrdev");
    return host::register_region(major, baseminor, count, name, fops);
}

extern "C" void __unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
                                    const char *)
{
    auto &t = host::table();
    std::lock_guard lock(t.mutex);
    for (auto it = t.regions.begin(); it != t.regions.end(); ++it) {
        if (it->major == major && it->baseminor == baseminor && it->count == count) {
            t.regions.erase(it);
            return;
        }
    }
}
