// The board profile: what the board-support package answers and which faults the board shows.
// Read from key=value lines; an unknown key or a malformed value is an error that names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/pmd_chip.h"

namespace host {

struct board_profile {
    uint16_t optics_type = 2;
    bool optics_query_fails = false;
    uint32_t gpon_board_type = 1;          // word 0 of the system object's attribute 0
    bool datapath_system_object = true;    // false: the data path has no system object
    std::optional<uint16_t> alarm_irq = 21;
    bool alarm_irq_taken = false;          // another handler holds the alarm line
    std::optional<uint16_t> reset_gpio = 0x8017; // GPIO 23, flag 0x8000: active low
    bool chrdev_239_taken = false;
    bool thread_create_fails = false;
    std::optional<uint64_t> fail_alloc;     // the nth allocation fails
    std::optional<uint64_t> fail_transfer;  // transport call k fails
    std::optional<uint64_t> short_transfer; // transport call k reports one byte less
    unsigned i2c_khz = 100;                 // bus clock, for the wire accounting
    // The PMD's side of the board (pmd_chip_settings): the reference-clock monitor's result, 0
    // to 127; the LD_PLL_STATUS poll that first reads locked, 0 for never; the IRAM bus read K
    // that comes back with a bit flipped.
    uint32_t refclk_result = PMD_CHIP_DEFAULT_REFCLK_RESULT;
    uint32_t pll_lock_after = PMD_CHIP_DEFAULT_PLL_LOCK_AFTER;
    std::optional<uint32_t> corrupt_readback;
    // The firmware's mailbox: egress reads that still find the word before the answer, answers
    // with the seq before their own, the answer with status 1 and a code to one data word of
    // every message, and a firmware that never answers.
    uint32_t mailbox_stale = 0;
    uint32_t mailbox_seq_lag = 0;
    struct mailbox_error_at {
        uint16_t code;
        uint8_t word;
    };
    std::optional<mailbox_error_at> mailbox_error;
    bool mailbox_silent = false;
};

// Applies one key=value; returns an empty string, or the error naming the key or value.
std::string board_profile_set(board_profile &profile, const std::string &assignment);
// Applies every non-blank, non-# line of a file; the error names the file and line.
std::string board_profile_load(board_profile &profile, const std::string &path);

} // namespace host
