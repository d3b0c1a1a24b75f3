// The PMD as the I2C transport sees it, with a second face for tests and the board: the chip of
// pmd_chip.h, whose behaviour the bus side gets unchanged, made safe to share between threads.
//
// Bus side and chip behaviour: as pmd_chip.h describes them.
//
// Backend side: set and read the spaces directly, set how the board behaves, hold the chip in
// reset, raise its alarm line, listen to it, and read what reached it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_chip.h"
#include "model/pmd_register_map.h"

class pmd_model {
public:
    static constexpr uint8_t client_reg = PMD_I2C_CLIENT_REG;
    static constexpr uint8_t client_iram = PMD_I2C_CLIENT_IRAM;
    static constexpr uint8_t client_dram = PMD_I2C_CLIENT_DRAM;
    static constexpr size_t reg_size = PMD_CHIP_REG_SIZE;
    static constexpr size_t iram_size = PMD_CHIP_IRAM_SIZE;
    static constexpr size_t dram_size = PMD_CHIP_DRAM_SIZE;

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
    // Registers at their reset values, memories cleared, alarm low, record emptied; the settings
    // below stay as set.
    void power_on();
    // The chip's settings, as pmd_chip_settings tells them; a new model has the defaults of
    // pmd_chip.h. A refclk_result past 127, or a mailbox_error_word past 63 with mailbox_error_on,
    // is std::out_of_range and changes nothing.
    pmd_chip_settings settings() const;
    void set_settings(const pmd_chip_settings &settings);
    // One setting, the others as they are: pmd.set(&pmd_chip_settings::mailbox_stale, 2).
    template <typename T> void set(T pmd_chip_settings::*setting, std::type_identity_t<T> value)
    {
        pmd_chip_settings changed = settings();
        changed.*setting = value;
        set_settings(changed);
    }
    // What the firmware holds: its parameter block and its control word. Setting the block takes
    // up to its 8 words; std::out_of_range for more.
    std::vector<uint16_t> firmware_params() const;
    void set_firmware_params(const std::vector<uint16_t> &words);
    uint16_t firmware_control() const;
    // The word holding a REG byte offset; std::out_of_range past REG.
    uint32_t reg(uint32_t offset) const;
    void set_reg(uint32_t offset, uint32_t value);
    // The register a REG offset names in the map, or null.
    static const pmd_map::reg_desc *register_at(uint32_t offset);
    // Any offset; a range the chip does not have reads as nothing and is not written.
    std::vector<uint8_t> memory(uint8_t client, uint32_t offset, size_t len) const;
    void set_memory(uint8_t client, uint32_t offset, const std::vector<uint8_t> &bytes);
    // Holding the chip in reset lowers its alarm line and returns its registers to their reset
    // values; an alarm raised in reset is lost.
    void set_in_reset(bool in_reset);
    bool in_reset() const;
    // The PMD's CPU runs: the chip is out of reset and CFG_CPU_RST is 0.
    bool cpu_running() const;
    // Its firmware runs: the CPU runs and IRAM holds a byte that is not 0.
    bool firmware_running() const;
    void raise_alarm();
    bool alarm_asserted() const;
    // Listeners hear the alarm line's level at every change, in order, under the model's lock:
    // they must not call back into the model. Returns an id for remove_alarm_listener.
    int add_alarm_listener(std::function<void(bool)> listener);
    void remove_alarm_listener(int id);
    // The latest accesses, at most record_kept of them, so that a long session runs in bounded
    // memory.
    static constexpr size_t record_kept = size_t{1} << 16;
    // The frames taken, with their bytes, while the record is kept (the default); a board that
    // never reads it turns it off, so that each frame costs no copy.
    void keep_record(bool keep);
    std::vector<access> accesses() const;
    // Times a REG word was written or read over the bus.
    unsigned reg_writes(uint32_t offset) const;
    unsigned reg_reads(uint32_t offset) const;
    void clear_record();

    // The chip's whole state, its settings included, and the same put back: so that a harness can
    // run many inputs on one chip, each from one start, without a power-on and a bring-up each.
    // The record, the marks and the listeners are not part of it; listeners hear the alarm line
    // change when the state put back changes it.
    struct saved_state {
        std::unique_ptr<pmd_chip> chip;
    };
    saved_state save_state() const;
    // With memories false IRAM and DRAM are left as they are: for a caller that knows that no
    // frame wrote them since the state was saved, so that the restore copies 4 KiB, not 100.
    void restore_state(const saved_state &saved, bool memories = true);

private:
    static void alarm_changed(void *ctx, int asserted);
    static void frame_taken(void *ctx, uint8_t client, int is_read, uint32_t offset, const uint8_t *data,
                            size_t len);

    mutable std::mutex mutex_; // serialises every call on the chip, its callbacks included
    std::unique_ptr<pmd_chip> chip_;
    std::vector<unsigned> reg_write_marks_;
    std::vector<unsigned> reg_read_marks_;
    bool keep_record_ = true;
    std::deque<access> record_;
    int next_listener_id_ = 1;
    std::vector<std::pair<int, std::function<void(bool)>>> alarm_listeners_;
};
