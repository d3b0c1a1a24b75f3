/*
 * Wraps one simulated chip so that several threads can share it. The calls that touch the chip
 * take one mutex and hand over to the C core, which calls back into the static functions here
 * while that mutex is still held. Those callbacks pass alarm changes to the listeners and log
 * frames, so they use the shared members without locking again. Argument checks that throw come
 * before the lock, so a refused call leaves the chip as it was.
 */
#include "pmd_model.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <stdexcept>

// The callbacks and settings go in before power_on, which leaves settings alone but sizes the two
// mark vectors that frame_taken indexes.
pmd_model::pmd_model() : chip_(std::make_unique<pmd_chip>())
{
    chip_->ctx = this;
    chip_->alarm_changed = alarm_changed;
    chip_->frame_taken = frame_taken;
    chip_->settings.refclk_result = PMD_CHIP_DEFAULT_REFCLK_RESULT;
    chip_->settings.pll_lock_after = PMD_CHIP_DEFAULT_PLL_LOCK_AFTER;
    power_on();
}

// The chip calls back from inside a call made under the lock, so that listeners hear the
// changes in the order they happened.
void pmd_model::alarm_changed(void *ctx, int asserted)
{
    // Listeners are called in the order they were added. The mutex is not recursive and this loop
    // is walking the list, so a listener that adds or removes one would break both.
    for (auto &[id, listener] : static_cast<pmd_model *>(ctx)->alarm_listeners_)
        listener(asserted != 0);
}

void pmd_model::frame_taken(void *ctx, uint8_t client, int is_read, uint32_t offset, const uint8_t *data,
                            size_t len)
{
    auto &m = *static_cast<pmd_model *>(ctx);
    if (m.keep_record_) {
        m.record_.push_back({client, is_read != 0, offset, std::vector<uint8_t>(data, data + len)});
        // Trimming after each push keeps the newest record_kept entries, dropping the oldest.
        if (m.record_.size() > record_kept)
            m.record_.pop_front();
    }
    // Marks are counted for REG frames even when the record is off.
    if (client != PMD_I2C_CLIENT_REG)
        return;
    auto &marks = is_read ? m.reg_read_marks_ : m.reg_write_marks_;
    // Every word the bytes touch is marked, whole or not: offset 0x282 with len 4 ends before
    // 0x286, so words 0xA0 and 0xA1 each gain one. The index is unchecked, so the range reported
    // must lie inside REG.
    for (uint32_t word = offset / 4; word * 4 < offset + len; word++)
        marks[word]++;
}

void pmd_model::power_on()
{
    std::lock_guard lock(mutex_);
    reg_write_marks_.assign(reg_size / 4, 0);
    reg_read_marks_.assign(reg_size / 4, 0);
    record_.clear();
    pmd_chip_power_on(chip_.get());
}

// The copy includes the chip's callback pointers and ctx, which is why restore_state puts its own
// back.
pmd_model::saved_state pmd_model::save_state() const
{
    std::lock_guard lock(mutex_);
    return {std::make_unique<pmd_chip>(*chip_)};
}

void pmd_model::restore_state(const saved_state &saved, bool memories)
{
    std::lock_guard lock(mutex_);
    // Read before the copy overwrites it, to tell afterwards whether the line moved.
    const uint8_t alarm_before = chip_->alarm;
    void *const ctx = chip_->ctx;
    const auto on_alarm = chip_->alarm_changed;
    const auto on_frame = chip_->frame_taken;
    if (memories) {
        *chip_ = *saved.chip;
    } else {
        // Every member but the two memories, which lie one after the other after the registers.
        static_assert(offsetof(pmd_chip, dram) == offsetof(pmd_chip, iram) + sizeof chip_->iram);
        const size_t from = offsetof(pmd_chip, iram);
        const size_t past = offsetof(pmd_chip, dram) + sizeof chip_->dram;
        auto *to = reinterpret_cast<unsigned char *>(chip_.get());
        const auto *source = reinterpret_cast<const unsigned char *>(saved.chip.get());
        // Two copies go around the memories: what lies before iram, then what lies after dram.
        std::memcpy(to, source, from);
        std::memcpy(to + past, source + past, sizeof(pmd_chip) - past);
    }
    chip_->ctx = ctx;
    chip_->alarm_changed = on_alarm;
    chip_->frame_taken = on_frame;
    // The copy bypasses the core's own alarm callback, so a change is announced here, once, after
    // the callbacks are back in place.
    if (chip_->alarm != alarm_before)
        alarm_changed(this, chip_->alarm);
}

pmd_chip_settings pmd_model::settings() const
{
    std::lock_guard lock(mutex_);
    return chip_->settings;
}

void pmd_model::set_settings(const pmd_chip_settings &settings)
{
    if (settings.refclk_result > PMD_CHIP_REFCLK_RESULT_MAX)
        throw std::out_of_range("pmd_model::set_settings: a refclk_result past 127");
    // The word is checked only while the error is on; switching it on later passes through here
    // again and checks it then.
    if (settings.mailbox_error_on && settings.mailbox_error_word > PMD_MAILBOX_SEQ_MASK)
        throw std::out_of_range("pmd_model::set_settings: a mailbox_error_word past 63");
    std::lock_guard lock(mutex_);
    chip_->settings = settings;
}

std::vector<uint16_t> pmd_model::firmware_params() const
{
    std::lock_guard lock(mutex_);
    return {std::begin(chip_->fw_params), std::end(chip_->fw_params)};
}

void pmd_model::set_firmware_params(const std::vector<uint16_t> &words)
{
    if (words.size() > std::size(chip_->fw_params))
        throw std::out_of_range("pmd_model::set_firmware_params: more than 8 words");
    std::lock_guard lock(mutex_);
    // A shorter list replaces only the leading words: 3 words leave words 3 to 7 as they were.
    std::copy(words.begin(), words.end(), chip_->fw_params);
}

uint16_t pmd_model::firmware_control() const
{
    std::lock_guard lock(mutex_);
    return chip_->fw_control;
}

// Matches only a register's exact start address, so an offset inside a word gives null. The table
// is constant and needs no lock.
const pmd_map::reg_desc *pmd_model::register_at(uint32_t offset)
{
    for (const auto &r : pmd_map::registers) {
        if (r.addr == offset)
            return &r;
    }
    return nullptr;
}

int pmd_model::bus_write(uint8_t client, const uint8_t *frame, size_t len)
{
    std::lock_guard lock(mutex_);
    return pmd_chip_bus_write(chip_.get(), client, frame, len);
}

int pmd_model::bus_read(uint8_t client, const uint8_t *header, uint8_t *data, size_t len)
{
    std::lock_guard lock(mutex_);
    return pmd_chip_bus_read(chip_.get(), client, header, data, len);
}

uint32_t pmd_model::reg(uint32_t offset) const
{
    if (offset >= reg_size)
        throw std::out_of_range("pmd_model::reg: offset past REG");
    std::lock_guard lock(mutex_);
    return pmd_chip_reg(chip_.get(), offset);
}

void pmd_model::set_reg(uint32_t offset, uint32_t value)
{
    if (offset >= reg_size)
        throw std::out_of_range("pmd_model::set_reg: offset past REG");
    std::lock_guard lock(mutex_);
    pmd_chip_set_reg(chip_.get(), offset, value);
}

// An empty result means either a refused range or a len of 0.
std::vector<uint8_t> pmd_model::memory(uint8_t client, uint32_t offset, size_t len) const
{
    // No range longer than the space can be in it: bounds the buffer before the chip checks.
    if (len > pmd_chip_space_size(client))
        return {};
    std::vector<uint8_t> bytes(len);
    std::lock_guard lock(mutex_);
    if (pmd_chip_memory(chip_.get(), client, offset, bytes.data(), len) != 0)
        return {};
    return bytes;
}

void pmd_model::set_memory(uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes)
{
    std::lock_guard lock(mutex_);
    pmd_chip_set_memory(chip_.get(), client, offset, bytes.data(), bytes.size());
}

void pmd_model::set_in_reset(bool in_reset)
{
    std::lock_guard lock(mutex_);
    pmd_chip_set_in_reset(chip_.get(), in_reset);
}

bool pmd_model::in_reset() const
{
    std::lock_guard lock(mutex_);
    return pmd_chip_in_reset(chip_.get()) != 0;
}

bool pmd_model::cpu_running() const
{
    std::lock_guard lock(mutex_);
    return pmd_chip_cpu_running(chip_.get()) != 0;
}

bool pmd_model::firmware_running() const
{
    std::lock_guard lock(mutex_);
    return pmd_chip_firmware_running(chip_.get()) != 0;
}

void pmd_model::raise_alarm()
{
    std::lock_guard lock(mutex_);
    pmd_chip_raise_alarm(chip_.get());
}

bool pmd_model::alarm_asserted() const
{
    std::lock_guard lock(mutex_);
    return pmd_chip_alarm(chip_.get()) != 0;
}

// Ids count up and are not reused after removal. The new listener is not told the present level,
// only later changes.
int pmd_model::add_alarm_listener(std::function<void(bool)> listener)
{
    std::lock_guard lock(mutex_);
    const int id = next_listener_id_++;
    alarm_listeners_.emplace_back(id, std::move(listener));
    return id;
}

// An unknown id does nothing. Because callbacks run under the same lock, the listener is not
// running, and will not be called again, once this returns.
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

// Turning the record off also drops what it held; the marks stay.
void pmd_model::keep_record(bool keep)
{
    std::lock_guard lock(mutex_);
    keep_record_ = keep;
    if (!keep)
        record_.clear();
}

// Returns a copy, oldest first, that later frames do not alter.
std::vector<pmd_model::access> pmd_model::accesses() const
{
    std::lock_guard lock(mutex_);
    return {record_.begin(), record_.end()};
}

// Offsets within one word share a count, so 0x280 and 0x283 give the same answer; at() throws
// std::out_of_range past REG.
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

// Whether the record is kept, and the chip itself, are unchanged.
void pmd_model::clear_record()
{
    std::lock_guard lock(mutex_);
    record_.clear();
    reg_write_marks_.assign(reg_size / 4, 0);
    reg_read_marks_.assign(reg_size / 4, 0);
}
