// The PMD as the I2C transport sees it, with a second face for tests and the board.
//
// Bus side: frames of a 6-byte header (07, direction, 32-bit offset most significant byte
// first) and payload, for client 0 REG (4 KiB of 32-bit registers, most significant byte first
// on the wire), 1 IRAM (64 KiB) and 2 DRAM (32 KiB). A malformed frame, an unknown client, an
// unaligned offset, a range past the end of the space, or any frame while the PMD is held in
// reset is refused (no acknowledge) and changes nothing.
//
// Backend side: set and read the spaces directly, hold the chip in reset, raise its alarm
// line, and read what reached it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class pmd_model {
public:
    static constexpr uint8_t client_reg = 0;
    static constexpr uint8_t client_iram = 1;
    static constexpr uint8_t client_dram = 2;
    static constexpr size_t reg_size = 0x1000;
    static constexpr size_t iram_size = 0x10000;
    static constexpr size_t dram_size = 0x8000;
    static constexpr size_t header_len = 6;
    // Writing this REG word acknowledges the alarm and releases the alarm line.
    static constexpr uint32_t alarm_ack_offset = 0x838;

    struct access {
        uint8_t client;
        bool is_read;
        uint32_t offset;
        std::vector<uint8_t> data; // bytes written, or bytes answered
    };

    pmd_model();

    // Bus side. Each returns the count the chip acknowledged: len for a frame it took, -1 for one
    // it refused.
    int bus_write(uint8_t client, const uint8_t *frame, size_t len);
    int bus_read(uint8_t client, const uint8_t *header, uint8_t *data, size_t len);

    // Backend side.
    void power_on(); // spaces cleared, alarm low, record emptied
    uint32_t reg(uint32_t offset) const;
    void set_reg(uint32_t offset, uint32_t value);
    std::vector<uint8_t> memory(uint8_t client, uint32_t offset, size_t len) const;
    void set_memory(uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes);
    // Holding the chip in reset lowers its alarm line; an alarm raised in reset is lost.
    void set_in_reset(bool in_reset);
    bool in_reset() const;
    void raise_alarm();
    bool alarm_asserted() const;
    // Called with the alarm line's level whenever it changes, outside the model's lock.
    void set_alarm_listener(std::function<void(bool)> listener);
    std::vector<access> accesses() const;
    // Times a REG word was written or read over the bus.
    unsigned reg_writes(uint32_t offset) const;
    unsigned reg_reads(uint32_t offset) const;
    void clear_record();

private:
    uint8_t *space(uint8_t client, size_t *size);
    const uint8_t *space(uint8_t client, size_t *size) const;
    bool frame_range_ok(uint8_t client, uint32_t offset, size_t len) const;
    void note(uint8_t client, bool is_read, uint32_t offset, const uint8_t *data, size_t len);
    bool after_reg_write(uint32_t offset, size_t len);

    mutable std::mutex mutex_;
    std::vector<uint8_t> reg_;  // big-endian images of the registers
    std::vector<uint8_t> iram_;
    std::vector<uint8_t> dram_;
    std::vector<unsigned> reg_write_marks_;
    std::vector<unsigned> reg_read_marks_;
    std::vector<access> record_;
    bool in_reset_ = false;
    bool alarm_ = false;
    std::function<void(bool)> alarm_listener_;
};
