// The character-device table: the drivers' device regions, and the open of a device, which gives
// the user program a descriptor (file_table.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"

namespace host {

// The lowest free descriptor, or a negative errno: -ENXIO when no driver has the device, its
// module's init has not yet returned 0 or its module is going away, else the driver's open
// result. mode is the file's FMODE_READ and FMODE_WRITE, as open(2)'s O_RDONLY, O_WRONLY or
// O_RDWR makes them; the driver sees it in the file's f_mode.
int chrdev_open(unsigned major, unsigned minor, fmode_t mode = FMODE_READ | FMODE_WRITE);
bool chrdev_registered(unsigned major, unsigned baseminor, unsigned count);
// A region of the table, as /proc/devices would list it with its minors.
struct chrdev_region {
    unsigned major;
    unsigned baseminor;
    unsigned count;
    std::string name;
    bool foreign; // another driver's, as the board profile may ask, rather than a module's
};
// The table in the order the regions were registered.
std::vector<chrdev_region> chrdev_regions();
std::string chrdev_owner_name(unsigned major, unsigned minor);
// Another driver takes a region, as the board profile may ask.
int chrdev_register_foreign(unsigned major, unsigned baseminor, unsigned count, const std::string &name);
// No region and no descriptor left: every descriptor is closed, as a program's exit would.
void chrdev_reset();

// Test hook: runs on the registering thread each time a driver's region has been registered,
// before __register_chrdev returns, so a test can open the device while the module's init is
// still under way. Null switches it off; chrdev_reset does too.
void chrdev_set_register_hook(std::function<void()> hook);

} // namespace host
