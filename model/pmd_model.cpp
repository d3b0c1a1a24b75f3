#include "pmd_model.h"

#include <cstring>

namespace {

// Registers whose reset value is not 0. Every digital block, the PMD's CPU among them, powers on
// held in reset until the host releases it.
struct reset_value {
    uint32_t addr;
    uint32_t value;
};
constexpr reset_value reset_values[] = {
    {pmd_map::regs::CRT_DIGITAL_BLOCK_RESET_CONFIG, 0x0000007F},
};

bool field_set(uint32_t value, const pmd_map::field_desc &field)
{
    return (value & field.mask) != 0;
}

} // namespace

pmd_model::pmd_model()
{
    power_on();
}

void pmd_model::power_on()
{
    std::lock_guard lock(mutex_);
    iram_.assign(iram_size, 0);
    dram_.assign(dram_size, 0);
    reg_write_marks_.assign(reg_size / 4, 0);
    reg_read_marks_.assign(reg_size / 4, 0);
    record_.clear();
    load_reset_values();
    in_reset_ = false;
    set_alarm_locked(false);
}

void pmd_model::load_reset_values()
{
    reg_.assign(reg_size, 0);
    for (const auto &r : reset_values)
        pmd_wire_put_be32(&reg_[r.addr], r.value);
}

const pmd_map::reg_desc *pmd_model::register_at(uint32_t offset)
{
    for (const auto &r : pmd_map::registers) {
        if (r.addr == offset)
            return &r;
    }
    return nullptr;
}

uint8_t *pmd_model::space(uint8_t client, size_t *size)
{
    return const_cast<uint8_t *>(static_cast<const pmd_model *>(this)->space(client, size));
}

const uint8_t *pmd_model::space(uint8_t client, size_t *size) const
{
    switch (client) {
    case PMD_I2C_CLIENT_REG:
        *size = reg_.size();
        return reg_.data();
    case PMD_I2C_CLIENT_IRAM:
        *size = iram_.size();
        return iram_.data();
    case PMD_I2C_CLIENT_DRAM:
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
    if (client != PMD_I2C_CLIENT_REG)
        return;
    auto &marks = is_read ? reg_read_marks_ : reg_write_marks_;
    for (uint32_t word = offset / 4; word * 4 < offset + len; word++)
        marks[word]++;
}

int pmd_model::bus_write(uint8_t client, const uint8_t *frame, size_t len)
{
    std::lock_guard lock(mutex_);
    if (len < PMD_FRAME_HEADER_LEN || frame[0] != PMD_FRAME_START || frame[1] != PMD_FRAME_DIR_WRITE)
        return -1;
    const uint32_t offset = pmd_wire_get_be32(frame + 2);
    const size_t data_len = len - PMD_FRAME_HEADER_LEN;
    if (!frame_range_ok(client, offset, data_len))
        return -1;
    size_t size = 0;
    if (data_len != 0)
        std::memcpy(space(client, &size) + offset, frame + PMD_FRAME_HEADER_LEN, data_len);
    note(client, false, offset, frame + PMD_FRAME_HEADER_LEN, data_len);
    if (client == PMD_I2C_CLIENT_REG)
        after_reg_write(offset, data_len);
    return static_cast<int>(len);
}

// Behaviour keyed by the register written.
void pmd_model::after_reg_write(uint32_t offset, size_t len)
{
    const bool hits_ack = offset <= PMD_ALARM_ACK_ADDR && PMD_ALARM_ACK_ADDR < offset + len;
    if (hits_ack && alarm_)
        set_alarm_locked(false);
}

int pmd_model::bus_read(uint8_t client, const uint8_t *header, uint8_t *data, size_t len)
{
    std::lock_guard lock(mutex_);
    if (header[0] != PMD_FRAME_START || header[1] != PMD_FRAME_DIR_READ)
        return -1;
    const uint32_t offset = pmd_wire_get_be32(header + 2);
    if (!frame_range_ok(client, offset, len))
        return -1;
    size_t size = 0;
    if (len != 0)
        std::memcpy(data, space(client, &size) + offset, len);
    note(client, true, offset, data, len);
    return static_cast<int>(len);
}

uint32_t pmd_model::reg_locked(uint32_t offset) const
{
    return pmd_wire_get_be32(&reg_.at(offset & ~3u));
}

uint32_t pmd_model::reg(uint32_t offset) const
{
    std::lock_guard lock(mutex_);
    return reg_locked(offset);
}

void pmd_model::set_reg(uint32_t offset, uint32_t value)
{
    std::lock_guard lock(mutex_);
    pmd_wire_put_be32(&reg_.at(offset & ~3u), value);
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
    if (base == nullptr || offset > size || bytes.size() > size - offset || bytes.empty())
        return;
    std::memcpy(base + offset, bytes.data(), bytes.size());
}

// A chip held in reset drives no alarm, forgets the one it had and loses its register contents.
void pmd_model::set_in_reset(bool in_reset)
{
    std::lock_guard lock(mutex_);
    if (in_reset && !in_reset_)
        load_reset_values();
    in_reset_ = in_reset;
    if (in_reset)
        set_alarm_locked(false);
}

bool pmd_model::in_reset() const
{
    std::lock_guard lock(mutex_);
    return in_reset_;
}

bool pmd_model::cpu_running() const
{
    std::lock_guard lock(mutex_);
    constexpr auto cpu_rst = pmd_map::field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST;
    return !in_reset_ && !field_set(reg_locked(cpu_rst.addr), cpu_rst);
}

void pmd_model::raise_alarm()
{
    std::lock_guard lock(mutex_);
    if (!in_reset_)
        set_alarm_locked(true);
}

bool pmd_model::alarm_asserted() const
{
    std::lock_guard lock(mutex_);
    return alarm_;
}

// Under the lock, so that listeners hear the changes in the order they happened.
void pmd_model::set_alarm_locked(bool asserted)
{
    if (alarm_ == asserted)
        return;
    alarm_ = asserted;
    for (auto &[id, listener] : alarm_listeners_)
        listener(asserted);
}

int pmd_model::add_alarm_listener(std::function<void(bool)> listener)
{
    std::lock_guard lock(mutex_);
    const int id = next_listener_id_++;
    alarm_listeners_.emplace_back(id, std::move(listener));
    return id;
}

void pmd_model::remove_alarm_listener(int id)
{
    std::lock_guard lock(mutex_);
    for (auto it = alarm_listeners_.begin(); it != alarm_listeners_.end(); ++it) {
        if (it->first == id) {
            alarm_listeners_.erase(it);
            return;
        }
    }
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
