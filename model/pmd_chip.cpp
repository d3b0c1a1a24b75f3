// The PMD's behaviour (see pmd_chip.h). It compiles freestanding, for a kernel as for the host:
// only the compiler's own headers, memcpy and memset, nothing that runs before the first call.
#include "model/pmd_chip.h"

#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_register_map.h"

namespace {

namespace field = pmd_map::field;

// Behaviour keyed by REG address lives in the tables of this block: the values registers come
// out of reset with, and what the chip does once the bus has written a word. A behaviour that
// needs state of its own keeps it in struct pmd_chip, so that a chip stays one struct.

struct reset_value {
    uint32_t addr;
    uint32_t value;
};

// Registers whose reset value is not 0. Every digital block, the PMD's CPU among them, powers on
// held in reset until the host releases it.
constexpr reset_value reset_values[] = {
    {pmd_map::regs::CRT_DIGITAL_BLOCK_RESET_CONFIG,
     field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_DYN_MDIV_RST.mask |
         field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_LRL_RST.mask |
         field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_LDC_RST.mask |
         field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_ESC_RST.mask |
         field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_ADF_RST.mask |
         field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST.mask |
         field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_GEN_CLOCKS_RST.mask},
};

void set_alarm(pmd_chip *chip, bool asserted)
{
    if ((chip->alarm != 0) == asserted)
        return;
    chip->alarm = asserted;
    if (chip->alarm_changed != nullptr)
        chip->alarm_changed(chip->ctx, asserted);
}

void alarm_acknowledged(pmd_chip *chip)
{
    set_alarm(chip, false);
}

struct write_behaviour {
    uint32_t addr;
    void (*written)(pmd_chip *chip);
};

// Each runs when a frame wrote its word, in table order, once the whole frame has landed.
constexpr write_behaviour write_behaviours[] = {
    {PMD_ALARM_ACK_ADDR, alarm_acknowledged},
};

// The tables are used unchecked, so each row must name a whole word of REG.
template <typename Table>
constexpr bool words_of_reg(const Table &table)
{
    for (const auto &row : table) {
        if (row.addr % 4 != 0 || row.addr > PMD_CHIP_REG_SIZE - 4)
            return false;
    }
    return true;
}
static_assert(words_of_reg(reset_values) && words_of_reg(write_behaviours));

void after_reg_write(pmd_chip *chip, uint32_t offset, size_t len)
{
    for (const auto &b : write_behaviours) {
        if (offset <= b.addr && b.addr - offset < len)
            b.written(chip);
    }
}

void load_reset_values(pmd_chip *chip)
{
    __builtin_memset(chip->reg, 0, sizeof chip->reg);
    for (const auto &r : reset_values)
        pmd_wire_put_be32(chip->reg + r.addr, r.value);
}

// A client's space, or null for a client the chip does not have; const for a const chip.
template <typename Chip>
auto space(Chip *chip, uint8_t client) -> decltype(chip->reg + 0)
{
    switch (client) {
    case PMD_I2C_CLIENT_REG:
        return chip->reg;
    case PMD_I2C_CLIENT_IRAM:
        return chip->iram;
    case PMD_I2C_CLIENT_DRAM:
        return chip->dram;
    default:
        return nullptr;
    }
}

// Where a range of a client's space starts, or null when the chip has no such range.
template <typename Chip>
auto range(Chip *chip, uint8_t client, uint32_t offset, size_t len) -> decltype(chip->reg + 0)
{
    const auto base = space(chip, client);
    const size_t size = pmd_chip_space_size(client);
    if (base == nullptr || offset > size || len > size - offset)
        return nullptr;
    return base + offset;
}

// Where a frame lands, or null when the chip refuses it.
uint8_t *frame_range(pmd_chip *chip, uint8_t client, uint32_t offset, size_t len)
{
    if (chip->in_reset || offset % 4 != 0)
        return nullptr;
    return range(chip, client, offset, len);
}

// memcpy may assume valid pointers even for no bytes, and an empty range may come with none.
void copy(uint8_t *to, const uint8_t *from, size_t len)
{
    if (len != 0)
        __builtin_memcpy(to, from, len);
}

void taken(pmd_chip *chip, uint8_t client, bool is_read, uint32_t offset, const uint8_t *data, size_t len)
{
    if (chip->frame_taken != nullptr)
        chip->frame_taken(chip->ctx, client, is_read, offset, data, len);
}

} // namespace

void pmd_chip_power_on(pmd_chip *chip)
{
    __builtin_memset(chip->iram, 0, sizeof chip->iram);
    __builtin_memset(chip->dram, 0, sizeof chip->dram);
    load_reset_values(chip);
    chip->in_reset = 0;
    set_alarm(chip, false);
}

int pmd_chip_bus_write(pmd_chip *chip, uint8_t client, const uint8_t *frame, size_t len)
{
    if (len < PMD_FRAME_HEADER_LEN || frame[0] != PMD_FRAME_START || frame[1] != PMD_FRAME_DIR_WRITE)
        return -1;
    const uint32_t offset = pmd_wire_get_be32(frame + 2);
    const uint8_t *payload = frame + PMD_FRAME_HEADER_LEN;
    const size_t payload_len = len - PMD_FRAME_HEADER_LEN;
    uint8_t *to = frame_range(chip, client, offset, payload_len);
    if (to == nullptr)
        return -1;
    copy(to, payload, payload_len);
    taken(chip, client, false, offset, payload, payload_len);
    if (client == PMD_I2C_CLIENT_REG)
        after_reg_write(chip, offset, payload_len);
    return static_cast<int>(len);
}

int pmd_chip_bus_read(pmd_chip *chip, uint8_t client, const uint8_t *header, uint8_t *answer, size_t len)
{
    if (header[0] != PMD_FRAME_START || header[1] != PMD_FRAME_DIR_READ)
        return -1;
    const uint32_t offset = pmd_wire_get_be32(header + 2);
    const uint8_t *from = frame_range(chip, client, offset, len);
    if (from == nullptr)
        return -1;
    copy(answer, from, len);
    taken(chip, client, true, offset, answer, len);
    return static_cast<int>(len);
}

uint32_t pmd_chip_reg(const pmd_chip *chip, uint32_t offset)
{
    const uint32_t word = offset & ~3u;
    return word < sizeof chip->reg ? pmd_wire_get_be32(chip->reg + word) : 0;
}

void pmd_chip_set_reg(pmd_chip *chip, uint32_t offset, uint32_t value)
{
    const uint32_t word = offset & ~3u;
    if (word < sizeof chip->reg)
        pmd_wire_put_be32(chip->reg + word, value);
}

size_t pmd_chip_space_size(uint8_t client)
{
    switch (client) {
    case PMD_I2C_CLIENT_REG:
        return PMD_CHIP_REG_SIZE;
    case PMD_I2C_CLIENT_IRAM:
        return PMD_CHIP_IRAM_SIZE;
    case PMD_I2C_CLIENT_DRAM:
        return PMD_CHIP_DRAM_SIZE;
    default:
        return 0;
    }
}

int pmd_chip_memory(const pmd_chip *chip, uint8_t client, uint32_t offset, uint8_t *out, size_t len)
{
    const uint8_t *from = range(chip, client, offset, len);
    if (from == nullptr)
        return -1;
    copy(out, from, len);
    return 0;
}

int pmd_chip_set_memory(pmd_chip *chip, uint8_t client, uint32_t offset, const uint8_t *bytes, size_t len)
{
    uint8_t *to = range(chip, client, offset, len);
    if (to == nullptr)
        return -1;
    copy(to, bytes, len);
    return 0;
}

// A chip held in reset drives no alarm, forgets the one it had and loses its register contents.
void pmd_chip_set_in_reset(pmd_chip *chip, int in_reset)
{
    if (in_reset && !chip->in_reset)
        load_reset_values(chip);
    chip->in_reset = in_reset != 0;
    if (in_reset)
        set_alarm(chip, false);
}

int pmd_chip_in_reset(const pmd_chip *chip)
{
    return chip->in_reset;
}

int pmd_chip_cpu_running(const pmd_chip *chip)
{
    constexpr auto cpu_rst = field::CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST;
    return !chip->in_reset && (pmd_chip_reg(chip, cpu_rst.addr) & cpu_rst.mask) == 0;
}

void pmd_chip_raise_alarm(pmd_chip *chip)
{
    if (!chip->in_reset)
        set_alarm(chip, true);
}

int pmd_chip_alarm(const pmd_chip *chip)
{
    return chip->alarm;
}
