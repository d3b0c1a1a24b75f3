/*
 * Watches the transfers on the I2C bus and counts the cases where one ioctl's sequence of
 * transfers was broken into by another's or by a transfer outside any ioctl. A transport hook
 * passes each transfer to see, which compares its ioctl with the owner, the ioctl that made the
 * latest transfer inside one. With transfers from ioctls 5, 7, 5, the second marks 5 as overtaken
 * and the third counts as an interleaving. A mutex guards this state, as transfers may come from
 * several threads.
 */
#include "host/ioctl_bus_check.h"

#include <cstring>

#include "driver/pmd_access/pmd_wire.h"
#include "host/file_table.h"

namespace host {
namespace {

// Bounds the memory: beyond 4096 overtaken ioctls the oldest is forgotten, and its return would go
// unnoticed.
constexpr size_t overtaken_kept = 4096;
constexpr size_t interleavings_kept = 16;

bool is_alarm_ack(const i2c_transfer &t)
{
    uint8_t ack[PMD_FRAME_HEADER_LEN + 4] = {};
    pmd_wire_put_header(ack, 0, PMD_ALARM_ACK_ADDR);
    // The whole frame must match, header and four zero data bytes.
    return t.client == PMD_I2C_CLIENT_REG && !t.is_read && t.frame_len == sizeof ack &&
           std::memcmp(t.frame, ack, sizeof ack) == 0;
}

} // namespace

ioctl_bus_check::ioctl_bus_check()
{
    // Hooks run on the thread that makes the transfer, so the ioctl under way there is the
    // transfer's.
    hook_ = transport_add_hook([this](const i2c_transfer &t, const std::function<int()> &pass_on) {
        see(t);
        return pass_on();
    });
}

ioctl_bus_check::~ioctl_bus_check()
{
    transport_remove_hook(hook_);
}

void ioctl_bus_check::see(const i2c_transfer &t)
{
    const uint64_t ioctl = current_ioctl();
    std::lock_guard lock(mutex_);
    if (ioctl == 0) {
        const bool ack = is_alarm_ack(t);
        (ack ? counts_.alarm_acks : counts_.other_transfers)++;
        // Alarm acks are let through as harmless to a sequence; of the others, the first since the
        // owner's last transfer is kept for the message.
        if (!ack && owner_ != 0 && since_call_ == 0)
            since_call_ = t.call;
        return;
    }
    counts_.ioctl_transfers++;
    std::string after;
    if (ioctl == owner_) {
        if (since_call_ != 0)
            after = "call " + std::to_string(since_call_) + " outside any ioctl";
    } else {
        if (overtaken_.count(ioctl) != 0)
            after = "call " + std::to_string(owner_call_) + " of ioctl " + std::to_string(owner_);
        // The insert result keeps an ioctl from entering the order queue twice.
        if (owner_ != 0 && overtaken_.insert(owner_).second) {
            overtaken_order_.push_back(owner_);
            if (overtaken_order_.size() > overtaken_kept) {
                overtaken_.erase(overtaken_order_.front());
                overtaken_order_.pop_front();
            }
        }
    }
    if (!after.empty()) {
        counts_.interleavings++;
        if (first_.size() < interleavings_kept)
            first_.push_back("call " + std::to_string(t.call) + ": ioctl " + std::to_string(ioctl) + " again, after " +
                             after);
    }
    owner_ = ioctl;
    owner_call_ = t.call;
    since_call_ = 0;
}

ioctl_bus_check::counts ioctl_bus_check::get_counts() const
{
    std::lock_guard lock(mutex_);
    return counts_;
}

std::vector<std::string> ioctl_bus_check::interleavings() const
{
    std::lock_guard lock(mutex_);
    return first_;
}

} // namespace host
