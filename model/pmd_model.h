// The PMD as the I2C transport sees it, with a second face for tests and the board.
//
// Bus side: frames as pmd_wire.h describes them, for client REG (4 KiB of 32-bit registers laid
// out by the register map, most significant byte first on the wire, with the mailbox and the
// alarm acknowledge word), IRAM (64 KiB) and DRAM (32 KiB). A malformed frame, an unknown
// client, an unaligned offset, a range past the end of the space, or any frame while the PMD is
// held in reset is refused (no acknowledge) and changes nothing.
//
// Chip behaviour: registers power on, and come out of a reset, at their reset values; the PMD's
// CPU is held in reset while CRT DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST is 1, as it is at power
// on; writing the alarm acknowledge word lowers the alarm line.
//
// Backend side: set and read the spaces directly, hold the chip in reset, raise its alarm
// line, listen to it, and read what reached it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_register_map.h"

class pmd_model {
public:
    static constexpr uint8_t client_reg = PMD_I2C_CLIENT_REG;
    static constexpr uint8_t client_iram = PMD_I2C_CLIENT_IRAM;
    static constexpr uint8_t client_dram = PMD_I2C_CLIENT_DRAM;
    static constexpr size_t reg_size = 0x1000;
    static constexpr size_t iram_size = 0x10000;
    static constexpr size_t dram_size = 0x8000;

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
    void power_on(); // registers at their reset values, memories cleared, alarm low, record emptied
    uint32_t reg(uint32_t offset) const;
    void set_reg(uint32_t offset, uint32_t value);
    // The register a REG offset names in the map, or null.
    static const pmd_map::reg_desc *register_at(uint32_t offset);
    std::vector<uint8_t> memory(uint8_t client, uint32_t offset, size_t len) const;
    void set_memory(uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes);
    // Holding the chip in reset lowers its alarm line and returns its registers to their reset
    // values; an alarm raised in reset is lost.
    void set_in_reset(bool in_reset);
    bool in_reset() const;
    // The PMD's CPU runs: the chip is out of reset and CFG_CPU_RST is 0.
    bool cpu_running() const;
    void raise_alarm();
    bool alarm_asserted() const;
    // Listeners hear the alarm line's level at every change, in order, under the model's lock:
    // they must not call back into the model. Returns an id for remove_alarm_listener.
    int add_alarm_listener(std::function<void(bool)> listener);
    void remove_alarm_listener(int id);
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
    void after_reg_write(uint32_t offset, size_t len);
    void load_reset_values();
    uint32_t reg_locked(uint32_t offset) const;
    void set_alarm_locked(bool asserted);

    mutable std::mutex mutex_;
    std::vector<uint8_t> reg_;  // big-endian images of the registers
    std::vector<uint8_t> iram_;
    std::vector<uint8_t> dram_;
    std::vector<unsigned> reg_write_marks_;
    std::vector<unsigned> reg_read_marks_;
    std::vector<access> record_;
    bool in_reset_ = false;
    bool alarm_ = false;
    int next_listener_id_ = 1;
    std::vector<std::pair<int, std::function<void(bool)>>> alarm_listeners_;
};
