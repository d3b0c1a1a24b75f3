// A request on laser_dev as a user program makes it: the pmd_ioctl_rec and its data buffer in
// user space, the record's user address as the ioctl's argument. The board's commands, the
// tests and the benchmark all make their requests this way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/control/pmd_ioctl.h"
#include "host/file_table.h"
#include "host/user_space.h"

namespace host {

// A record whose buf is the user address of a data buffer, both mapped for as long as the object
// lives, so that it can be issued any number of times.
class user_request {
public:
    // len goes into the record as given: it may ask for more than the buffer's size bytes.
    user_request(uint8_t client, uint16_t offset, uint16_t len, void *data, size_t size)
        : data_(data, size), rec_{client, 0, offset, len, 0, user_address_as<pmd_ioctl_uaddr>(data_.address())},
          record_(&rec_, sizeof rec_)
    {
    }
    // len is the buffer's size, up to the 16 bits the record has.
    user_request(uint8_t client, uint16_t offset, std::vector<uint8_t> &data)
        : user_request(client, offset, static_cast<uint16_t>(std::min<size_t>(data.size(), UINT16_MAX)), data.data(),
                       data.size())
    {
    }
    user_request(const user_request &) = delete;
    user_request &operator=(const user_request &) = delete;

    unsigned long arg() const { return record_.address(); }
    long issue(int fd, unsigned int cmd) const { return file_ioctl(fd, cmd, arg()); }

private:
    user_mapping data_;
    pmd_ioctl_rec rec_;
    user_mapping record_;
};

// One record command on data, mapped for the call only.
inline long user_request_ioctl(int fd, unsigned int cmd, uint8_t client, uint16_t offset, std::vector<uint8_t> &data)
{
    return user_request(client, offset, data).issue(fd, cmd);
}

// The optics getters' form: the argument is the user address of one 32-bit word, mapped for the
// call only; *word holds what the driver left there.
inline long user_word_ioctl(int fd, unsigned int cmd, uint32_t *word)
{
    user_mapping mapped(word, sizeof *word);
    return file_ioctl(fd, cmd, mapped.address());
}

} // namespace host
