// Every command of laser_dev as the tests hold it, a row each in number order: its name, its value
// and the literal user programs have, its label's direction and size in the MIPS ioctl encoding,
// whether it needs a descriptor open for writing, what its argument is, and a request of it that
// succeeds. The tests that go over every command (the numbers, who may do what, the fuzz target's
// model) read this table, so that a new command is a row here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "driver/control/pmd_ioctl.h"

namespace pmd_test {

// A register offset with no behaviour in the chip, below both register blocks.
inline constexpr uint16_t plain_reg = 0x100;
// CRT CPU_STATUS, a register of the calibration file.
inline constexpr uint16_t cpu_status_reg = 0x294;

// Direction field of the MIPS encoding.
inline constexpr uint32_t dir_none = 1;
inline constexpr uint32_t dir_read = 2;
inline constexpr uint32_t dir_write = 4;
inline constexpr uint32_t dir_both = 6;

// What a command does with its argument: nothing (or hands it to a hook that does nothing), a
// 32-bit word written to it, or a pmd_ioctl_rec read from it.
enum class command_arg { none, word_out, record };

struct command_case {
    const char *name;
    uint32_t value;   // as the header defines it
    uint32_t literal; // as user programs have it
    uint32_t dir;
    uint32_t size;
    bool writes; // refused on a descriptor not open for writing
    command_arg arg;
    // A request that succeeds on a descriptor open for reading and writing (a record's fields).
    uint8_t client;
    uint16_t offset;
    uint16_t len;
};

inline constexpr command_case command_cases[] = {
    {"NOP_0", PMD_IOCTL_NOP_0, 0x40044F00, dir_read, 4, false, command_arg::none, 0, 0, 0},
    {"NOP_1", PMD_IOCTL_NOP_1, 0xC0084F01, dir_both, 8, false, command_arg::none, 0, 0, 0},
    {"NOP_2", PMD_IOCTL_NOP_2, 0xC0084F02, dir_both, 8, false, command_arg::none, 0, 0, 0},
    {"INIT_TX_POWER", PMD_IOCTL_INIT_TX_POWER, 0x20004F03, dir_none, 0, true, command_arg::none, 0, 0, 0},
    {"INIT_RX_POWER", PMD_IOCTL_INIT_RX_POWER, 0x80044F04, dir_write, 4, true, command_arg::none, 0, 0, 0},
    {"GET_RX_OPTICAL_PWR", PMD_IOCTL_GET_RX_OPTICAL_PWR, 0x40024F05, dir_read, 2, false, command_arg::word_out, 0, 0, 0},
    {"GET_TX_OPTICAL_PWR", PMD_IOCTL_GET_TX_OPTICAL_PWR, 0x40024F06, dir_read, 2, false, command_arg::word_out, 0, 0, 0},
    {"GET_INIT_PARAMS", PMD_IOCTL_GET_INIT_PARAMS, 0xC0064F07, dir_both, 6, false, command_arg::none, 0, 0, 0},
    {"GET_LASER_TEMP", PMD_IOCTL_GET_LASER_TEMP, 0x40024F08, dir_read, 2, false, command_arg::word_out, 0, 0, 0},
    {"NOP_9", PMD_IOCTL_NOP_9, 0x40024F09, dir_read, 2, false, command_arg::none, 0, 0, 0},
    {"NOP_10", PMD_IOCTL_NOP_10, 0x40024F0A, dir_read, 2, false, command_arg::none, 0, 0, 0},
    {"I2C_WRITE", PMD_IOCTL_I2C_WRITE, 0x800C4F0B, dir_write, 12, true, command_arg::record, 0, plain_reg, 4},
    {"I2C_READ", PMD_IOCTL_I2C_READ, 0x400C4F0C, dir_read, 12, false, command_arg::record, 0, plain_reg, 4},
    {"FILE_WRITE", PMD_IOCTL_FILE_WRITE, 0x800C4F0D, dir_write, 12, true, command_arg::record, 0, 0, 284},
    {"FILE_READ", PMD_IOCTL_FILE_READ, 0x400C4F0E, dir_read, 12, false, command_arg::record, 0, 0, 284},
    {"SW_DOWNLOAD", PMD_IOCTL_SW_DOWNLOAD, 0x80024F0F, dir_write, 2, true, command_arg::none, 0, 0, 0},
    {"FILE_REG_WRITE", PMD_IOCTL_FILE_REG_WRITE, 0x800C4F10, dir_write, 12, true, command_arg::record, 0, cpu_status_reg, 4},
    {"FILE_REG_READ", PMD_IOCTL_FILE_REG_READ, 0x400C4F11, dir_read, 12, false, command_arg::record, 0, cpu_status_reg, 4},
    {"SET_MSG", PMD_IOCTL_SET_MSG, 0x800C4F12, dir_write, 12, true, command_arg::record, 0, 128, 16},
    {"GET_MSG", PMD_IOCTL_GET_MSG, 0x400C4F13, dir_read, 12, false, command_arg::record, 0, 0, 16},
};

// A row for every command of the header, in number order.
constexpr bool cases_are_every_command()
{
#define PMD_TEST_COMMAND(name) name,
    constexpr uint32_t numbers[] = {PMD_IOCTL_EACH(PMD_TEST_COMMAND)};
#undef PMD_TEST_COMMAND
    if (std::size(numbers) != std::size(command_cases))
        return false;
    for (size_t i = 0; i < std::size(numbers); i++) {
        if (command_cases[i].value != numbers[i])
            return false;
    }
    return true;
}
static_assert(cases_are_every_command(), "command_cases: a row for each command of pmd_ioctl.h, in number order");

} // namespace pmd_test
