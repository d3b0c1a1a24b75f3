// The character-device table, and files opened on it as a user program would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct file_operations;

namespace host {

class open_file;

// Opens major:minor; null with *error set: -ENXIO when no driver has the device or its module
// is going away, else the driver's open result.
std::unique_ptr<open_file> chrdev_open(unsigned major, unsigned minor, int *error = nullptr);
long file_ioctl(open_file &file, unsigned int cmd, unsigned long arg);
void file_close(std::unique_ptr<open_file> file);

bool chrdev_registered(unsigned major, unsigned baseminor, unsigned count);
std::string chrdev_owner_name(unsigned major, unsigned minor);
// Another driver takes a region, as the board profile may ask.
int chrdev_register_foreign(unsigned major, unsigned baseminor, unsigned count, const std::string &name);
void chrdev_reset();

// Closes on destruction.
class open_file {
public:
    ~open_file();
    open_file(const open_file &) = delete;
    open_file &operator=(const open_file &) = delete;
    struct impl;
    explicit open_file(std::unique_ptr<impl> p);
    impl &get() { return *impl_; }

private:
    std::unique_ptr<impl> impl_;
};

} // namespace host
