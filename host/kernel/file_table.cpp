// Open files and the descriptors that refer to them.
//
// As in the kernel, a file counts its references: its descriptor (or its opener, until it has
// one) and each call under way on it. Whoever lets go of the last one releases the file and
// drops its module reference, so a close during a call leaves both to the call's return.
//
// The table also counts every call into a driver under way, the final release and module
// reference drop included, so that a failed load can wait until none of its code runs.
#include "host/file_table.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"
#include "host/context.h"
#include "host/module_loader.h"
#include "module_refs.h"
#include "open_files.h"
#include "spin_lock.h"

namespace host {

struct open_file {
    struct file file {};
    struct inode inode {};
    struct module *owner = nullptr;
    unsigned refs = 1;         // the opener's, until it is the descriptor's
    bool revoked = false;      // the module's load failed: nothing may enter it again
    bool release_due = false;  // opened and not yet released
    bool holds_module = true;  // the reference on owner is still held
};

namespace {

struct file_table {
    spin_lock mutex;
    std::condition_variable_any calls_ended;
    unsigned calls = 0;                    // into the drivers, under way
    unsigned waiting = 0;                  // for calls to end, so a call's end tells someone
    std::set<open_file *> files;           // every file not yet let go of
    std::vector<open_file *> descriptors;  // by descriptor; null where free
};

// Made as the library loads, before any file can be opened, so a request reaches it with no
// guard to test.
file_table the_table;

file_table &the_file_table()
{
    return the_table;
}

uint64_t ioctls_started = 0; // under the table's lock
thread_local uint64_t ioctl_under_way = 0;

open_file *lookup(file_table &t, int fd)
{
    if (fd < 0 || static_cast<size_t>(fd) >= t.descriptors.size())
        return nullptr;
    return t.descriptors[static_cast<size_t>(fd)];
}

int install(file_table &t, open_file *f)
{
    for (size_t fd = 0; fd < t.descriptors.size(); fd++) {
        if (t.descriptors[fd] == nullptr) {
            t.descriptors[fd] = f;
            return static_cast<int>(fd);
        }
    }
    t.descriptors.push_back(f);
    return static_cast<int>(t.descriptors.size() - 1);
}

// What is still to be done for a file, claimed under the table's lock so that it is done once,
// by whoever claims it, while the module is still there.
struct release_steps {
    bool release = false;
    bool module_put = false;
};

release_steps claim_release_steps(open_file *f)
{
    return {std::exchange(f->release_due, false), std::exchange(f->holds_module, false)};
}

void run_release_steps(open_file *f, release_steps d)
{
    if (d.release && f->file.f_op->release != nullptr)
        f->file.f_op->release(&f->inode, &f->file);
    if (d.module_put)
        module_put(f->owner);
}

// Under the table's lock.
void end_call_locked(file_table &t)
{
    if (--t.calls == 0 && t.waiting != 0)
        t.calls_ended.notify_all();
}

void end_call(file_table &t)
{
    std::lock_guard lock(t.mutex);
    end_call_locked(t);
}

// Under the table's lock: drops one reference; true when it was the last, and the file is then
// out of the table with its release steps claimed, for free_file.
bool drop_reference_locked(file_table &t, open_file *f, release_steps *d)
{
    if (--f->refs > 0)
        return false;
    t.files.erase(f);
    *d = claim_release_steps(f);
    if (d->release || d->module_put)
        t.calls++;
    return true;
}

// After the last reference, without the table's lock: the release and module reference drop,
// then the file itself.
void free_file(file_table &t, open_file *f, release_steps d)
{
    if (d.release || d.module_put) {
        run_release_steps(f, d);
        end_call(t);
    }
    delete f;
}

// fput: drops one reference, and with the last one the file.
void put_file(open_file *f)
{
    auto &t = the_file_table();
    release_steps d;
    {
        std::lock_guard lock(t.mutex);
        if (!drop_reference_locked(t, f, &d))
            return;
    }
    free_file(t, f, d);
}

} // namespace

open_file *file_create(const file_operations *fops, unsigned major, unsigned minor, unsigned mode)
{
    auto *f = new open_file;
    f->file.f_op = fops;
    f->file.f_mode = mode;
    f->owner = fops->owner;
    f->inode.i_rdev_major = major;
    f->inode.i_rdev_minor = minor;
    auto &t = the_file_table();
    std::lock_guard lock(t.mutex);
    t.files.insert(f);
    t.calls++; // the open, from here on
    return f;
}

int file_open(open_file *f)
{
    const int rc = f->file.f_op->open != nullptr ? f->file.f_op->open(&f->inode, &f->file) : 0;
    auto &t = the_file_table();
    {
        std::lock_guard lock(t.mutex);
        f->release_due = rc == 0;
        end_call_locked(t);
        if (rc == 0 && !f->revoked)
            return install(t, f);
    }
    put_file(f);
    return rc != 0 ? rc : -ENXIO;
}

void files_withdraw_module()
{
    auto &t = the_file_table();
    std::vector<std::pair<open_file *, release_steps>> revoked;
    {
        std::unique_lock lock(t.mutex);
        for (open_file *f : t.files) {
            if (module_owns(f->file.f_op)) {
                f->revoked = true;
                f->refs++; // kept while this withdraw works on it
                revoked.push_back({f, {}});
            }
        }
        // Every call under way is one into this module: it is the only one loaded, and its
        // region went before its files were revoked, so no call can start meanwhile.
        t.waiting++;
        t.calls_ended.wait(lock, [&] { return t.calls == 0; });
        t.waiting--;
        for (auto &[f, d] : revoked)
            d = claim_release_steps(f);
    }
    for (auto &[f, d] : revoked) {
        run_release_steps(f, d);
        put_file(f);
    }
}

void files_reset()
{
    std::vector<open_file *> closed;
    {
        auto &t = the_file_table();
        std::lock_guard lock(t.mutex);
        for (open_file *f : t.descriptors) {
            if (f != nullptr)
                closed.push_back(f);
        }
        t.descriptors.clear();
    }
    for (open_file *f : closed)
        put_file(f);
}

long file_ioctl(int fd, unsigned int cmd, unsigned long arg)
{
    might_sleep("ioctl");
    auto &t = the_file_table();
    open_file *f = nullptr;
    {
        // fdget: the file stays whole for the call, whatever a close does meanwhile.
        std::lock_guard lock(t.mutex);
        f = lookup(t, fd);
        if (f == nullptr)
            return -EBADF;
        if (f->revoked)
            return -ENODEV;
        f->refs++;
        t.calls++;
        ioctl_under_way = ++ioctls_started;
    }
    const auto ioctl = f->file.f_op->unlocked_ioctl;
    const long result = ioctl != nullptr ? ioctl(&f->file, cmd, arg) : -ENOTTY;
    ioctl_under_way = 0;
    // The call's end and its reference at once; with the last reference the file goes too.
    release_steps d;
    bool last = false;
    {
        std::lock_guard lock(t.mutex);
        end_call_locked(t);
        last = drop_reference_locked(t, f, &d);
    }
    if (last)
        free_file(t, f, d);
    return result;
}

uint64_t current_ioctl()
{
    return ioctl_under_way;
}

unsigned descriptors_open()
{
    auto &t = the_file_table();
    std::lock_guard lock(t.mutex);
    unsigned open = 0;
    for (const open_file *f : t.descriptors)
        open += f != nullptr;
    return open;
}

unsigned descriptor_table_size()
{
    auto &t = the_file_table();
    std::lock_guard lock(t.mutex);
    return static_cast<unsigned>(t.descriptors.size());
}

int file_close(int fd)
{
    might_sleep("close");
    auto &t = the_file_table();
    open_file *f = nullptr;
    {
        std::lock_guard lock(t.mutex);
        f = lookup(t, fd);
        if (f == nullptr)
            return -EBADF;
        t.descriptors[static_cast<size_t>(fd)] = nullptr;
    }
    put_file(f);
    return 0;
}

} // namespace host
