#include "pmd_model.h"

#include <cstring>

namespace {

uint32_t be32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

} // namespace

pmd_model::pmd_model()
{
    power_on();
}

void pmd_model::power_on()
{
    std::lock_guard lock(mutex_);
    reg_.assign(reg_size, 0);
    iram_.assign(iram_size, 0);
    dram_.assign(dram_size, 0);
    reg_write_marks_.assign(reg_size / 4, 0);
    reg_read_marks_.assign(reg_size / 4, 0);
    record_.clear();
    in_reset_ = false;
    alarm_ = false;
}

uint8_t *pmd_model::space(uint8_t client, size_t *size)
{
    return const_cast<uint8_t *>(static_cast<const pmd_model *>(this)->space(client, size));
}

const uint8_t *pmd_model::space(uint8_t client, size_t *size) const
{
    switch (client) {
    case client_reg:
        *size = reg_.size();
        return reg_.data();
    case client_iram:
        *size = iram_.size();
        return iram_.data();
    case client_dram:
        *size = dram_.size();
        return dram_.data();
    default:
        *size = 0;
        return nullptr;
    }
}

bool pmd_model::frame_range_ok(uint8_t client, uint32_t offset, size_t len) const
{
    size_t size = 0;
    if (in_reset_ || space(client, &size) == nullptr)
        return false;
    if (offset % 4 != 0)
        return false;
    return offset <= size && len <= size - offset;
}

void pmd_model::note(uint8_t client, bool is_read, uint32_t offset, const uint8_t *data, size_t len)
{
    record_.push_back({client, is_read, offset, std::vector<uint8_t>(data, data + len)});
    if (client != client_reg)
        return;
    auto &marks = is_read ? reg_read_marks_ : reg_write_marks_;
    for (uint32_t word = offset / 4; word * 4 < offset + len; word++)
        marks[word]++;
}

int pmd_model::bus_write(uint8_t client, const uint8_t *frame, size_t len)
{
    bool alarm_released = false;
    {
        std::lock_guard lock(mutex_);
        if (len < header_len || frame[0] != 0x07 || frame[1] != 0x00)
            return -1;
        const uint32_t offset = be32(frame + 2);
        const size_t data_len = len - header_len;
        if (!frame_range_ok(client, offset, data_len))
            return -1;
        size_t size = 0;
        std::memcpy(space(client, &size) + offset, frame + header_len, data_len);
        note(client, false, offset, frame + header_len, data_len);
        if (client == client_reg)
            alarm_released = after_reg_write(offset, data_len);
    }
    if (alarm_released && alarm_listener_)
        alarm_listener_(false);
    return static_cast<int>(len);
}

// Behaviour keyed by the register written. Returns true when the alarm line went low.
bool pmd_model::after_reg_write(uint32_t offset, size_t len)
{
    const bool hits_ack = offset <= alarm_ack_offset && alarm_ack_offset < offset + len;
    if (hits_ack && alarm_) {
        alarm_ = false;
        return true;
    }
    return false;
}

int pmd_model::bus_read(uint8_t client, const uint8_t *header, uint8_t *data, size_t len)
{
    std::lock_guard lock(mutex_);
    if (header[0] != 0x07 || header[1] != 0x01)
        return -1;
    const uint32_t offset = be32(header + 2);
    if (!frame_range_ok(client, offset, len))
        return -1;
    size_t size = 0;
    std::memcpy(data, space(client, &size) + offset, len);
    note(client, true, offset, data, len);
    return static_cast<int>(len);
}

uint32_t pmd_model::reg(uint32_t offset) const
{
    std::lock_guard lock(mutex_);
    return be32(&reg_.at(offset & ~3u));
}

void pmd_model::set_reg(uint32_t offset, uint32_t value)
{
    std::lock_guard lock(mutex_);
    uint8_t *p = &reg_.at(offset & ~3u);
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> pmd_model::memory(uint8_t client, uint32_t offset, size_t len) const
{
    std::lock_guard lock(mutex_);
    size_t size = 0;
    const uint8_t *base = space(client, &size);
    if (base == nullptr || offset > size || len > size - offset)
        return {};
    return std::vector<uint8_t>(base + offset, base + offset + len);
}

void pmd_model::set_memory(uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes)
{
    std::lock_guard lock(mutex_);
    size_t size = 0;
    uint8_t *base = space(client, &size);
    if (base == nullptr || offset > size || bytes.size() > size - offset)
        return;
    std::memcpy(base + offset, bytes.data(), bytes.size());
}

// A chip held in reset drives no alarm and forgets the one it had.
void pmd_model::set_in_reset(bool in_reset)
{
    bool alarm_released = false;
    {
        std::lock_guard lock(mutex_);
        in_reset_ = in_reset;
        alarm_released = in_reset && alarm_;
        if (in_reset)
            alarm_ = false;
    }
    if (alarm_released && alarm_listener_)
        alarm_listener_(false);
}

bool pmd_model::in_reset() const
{
    std::lock_guard lock(mutex_);
    return in_reset_;
}

void pmd_model::raise_alarm()
{
    {
        std::lock_guard lock(mutex_);
        if (in_reset_)
            return;
        alarm_ = true;
    }
    if (alarm_listener_)
        alarm_listener_(true);
}

bool pmd_model::alarm_asserted() const
{
    std::lock_guard lock(mutex_);
    return alarm_;
}

void pmd_model::set_alarm_listener(std::function<void(bool)> listener)
{
    alarm_listener_ = std::move(listener);
}

std::vector<pmd_model::access> pmd_model::accesses() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

unsigned pmd_model::reg_writes(uint32_t offset) const
{
    std::lock_guard lock(mutex_);
    return reg_write_marks_.at(offset / 4);
}

unsigned pmd_model::reg_reads(uint32_t offset) const
{
    std::lock_guard lock(mutex_);
    return reg_read_marks_.at(offset / 4);
}

void pmd_model::clear_record()
{
    std::lock_guard lock(mutex_);
    record_.clear();
    reg_write_marks_.assign(reg_size / 4, 0);
    reg_read_marks_.assign(reg_size / 4, 0);
}
