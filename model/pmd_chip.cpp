// The PMD's behaviour (see pmd_chip.h). It compiles freestanding, for a kernel as for the host:
// only the compiler's own headers, memcpy and memset, nothing that runs before the first call.
#include "model/pmd_chip.h"

#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_register_map.h"

namespace {

namespace field = pmd_map::field;

// Where the chip's counters stop, so that a count never wraps round to a poll or read it matched.
constexpr uint32_t max_count = ~uint32_t{0};

// Behaviour keyed by REG address lives in the tables of this block: the values registers come
// out of reset with, what the chip does once the bus has written a word, and what it does before
// the bus reads one. A behaviour that needs state of its own keeps it in struct pmd_chip, so that
// a chip stays one struct; IRAM's read-back fault, keyed by client, sits beside them.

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

bool field_is_set(const pmd_chip *chip, pmd_map::field_desc f)
{
    return (pmd_chip_reg(chip, f.addr) & f.mask) != 0;
}

void set_field(pmd_chip *chip, pmd_map::field_desc f, uint32_t value)
{
    const uint32_t word = pmd_chip_reg(chip, f.addr);
    pmd_chip_set_reg(chip, f.addr, (word & ~f.mask) | ((value << f.shift) & f.mask));
}

void stop_pll(pmd_chip *chip)
{
    chip->pll_started = 0;
    chip->pll_polls = 0;
}

void alarm_acknowledged(pmd_chip *chip, uint32_t)
{
    set_alarm(chip, false);
}

// The monitor measures on the rising edge of its enable only: a rewrite of 1 leaves the result.
void refclk_monitor_configured(pmd_chip *chip, uint32_t before)
{
    constexpr auto enable = field::CRT_REF_CLOCK_MONITOR_CONFIG_CFG_REFCLK_MON_EN;
    if ((before & enable.mask) != 0 || !field_is_set(chip, enable))
        return;
    set_field(chip, field::CRT_REF_CLOCK_MONITOR_STATUS_STAT_REFCLK_MON_RESULT, chip->settings.refclk_result);
}

// The count starts at the first bus write that finds RESETB set, whatever the stored word held
// before, so that a PLL the bus never released never locks.
void pll_controlled(pmd_chip *chip, uint32_t)
{
    if (!field_is_set(chip, field::LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_RESETB)) {
        stop_pll(chip);
        set_field(chip, field::LD_LIA_LD_PLL_STATUS_LD_PLL_LOCK, 0);
    } else if (!chip->pll_started) {
        chip->pll_started = 1;
        chip->pll_polls = 0;
    }
}

// A poll is what moves the PLL on, so that its lock depends on the reads alone and not on time.
void pll_status_polled(pmd_chip *chip)
{
    if (chip->pll_started && chip->pll_polls != max_count)
        chip->pll_polls++;
    const uint32_t after = chip->settings.pll_lock_after;
    const bool locked = chip->pll_started && after != 0 && chip->pll_polls >= after;
    set_field(chip, field::LD_LIA_LD_PLL_STATUS_LD_PLL_LOCK, locked ? 1 : 0);
}

void clear_firmware_state(pmd_chip *chip)
{
    __builtin_memset(chip->fw_params, 0, sizeof chip->fw_params);
    chip->fw_control = 0;
    chip->mailbox_pending = 0;
}

uint32_t mailbox_word(uint32_t sync, uint32_t status, uint32_t seq, uint32_t id, uint32_t value)
{
    return sync << PMD_MAILBOX_SYNC_SHIFT | status << PMD_MAILBOX_STATUS_SHIFT |
           (seq & PMD_MAILBOX_SEQ_MASK) << PMD_MAILBOX_SEQ_SHIFT | (id & PMD_MAILBOX_ID_MASK) << PMD_MAILBOX_ID_SHIFT |
           (value & PMD_MAILBOX_VALUE_MASK);
}

// The firmware takes the host's word at once; its answer waits for the host to read the egress
// word, so that how many reads it takes to show is up to the settings.
void ingress_written(pmd_chip *chip, uint32_t)
{
    chip->mailbox_pending = 0;
    if (!pmd_chip_firmware_running(chip) || chip->settings.mailbox_silent)
        return;
    const uint32_t word = pmd_chip_reg(chip, PMD_CPU_INGRESS_MAIL_BOX_ADDR);
    const uint32_t sync = word >> PMD_MAILBOX_SYNC_SHIFT & 1u;
    const uint32_t seq = word >> PMD_MAILBOX_SEQ_SHIFT & PMD_MAILBOX_SEQ_MASK;
    const uint32_t id = word >> PMD_MAILBOX_ID_SHIFT & PMD_MAILBOX_ID_MASK;
    const uint16_t value = static_cast<uint16_t>(word & PMD_MAILBOX_VALUE_MASK);
    uint32_t status = 0;
    uint32_t answer = 0;
    if (chip->settings.mailbox_error_on && seq == chip->settings.mailbox_error_word) {
        status = 1;
        answer = chip->settings.mailbox_error_code;
    } else if (id < PMD_MSG_SET_ID_FIRST) {
        if (id == PMD_MSG_ID_GET_PARAMS && seq < PMD_MSG_PARAMS_WORDS)
            answer = chip->fw_params[seq];
    } else if (id == PMD_MSG_ID_SET_PARAMS && seq < PMD_MSG_PARAMS_WORDS) {
        chip->fw_params[seq] = value;
    } else if (id == PMD_MSG_ID_SET_CONTROL && seq == 0) {
        chip->fw_control = value;
    }
    chip->mailbox_answer = mailbox_word(sync, status, seq, id, answer);
    chip->mailbox_stale_left = chip->settings.mailbox_stale;
    chip->mailbox_lag_left = chip->settings.mailbox_seq_lag;
    chip->mailbox_pending = 1;
}

void egress_polled(pmd_chip *chip)
{
    if (!chip->mailbox_pending || !pmd_chip_cpu_running(chip))
        return;
    if (chip->mailbox_stale_left > 0) {
        chip->mailbox_stale_left--;
        return;
    }
    uint32_t shown = chip->mailbox_answer;
    if (chip->mailbox_lag_left > 0) {
        chip->mailbox_lag_left--;
        const uint32_t seq_bits = PMD_MAILBOX_SEQ_MASK << PMD_MAILBOX_SEQ_SHIFT;
        shown = (shown & ~seq_bits) | (((shown & seq_bits) - (1u << PMD_MAILBOX_SEQ_SHIFT)) & seq_bits);
    } else {
        chip->mailbox_pending = 0;
    }
    pmd_chip_set_reg(chip, PMD_CPU_EGRESS_MAIL_BOX_ADDR, shown);
}

struct write_behaviour {
    uint32_t addr;
    // before: the word as it was until this frame landed
    void (*written)(pmd_chip *chip, uint32_t before);
};

// Each runs when a frame wrote its word, in table order, once the whole frame has landed.
constexpr write_behaviour write_behaviours[] = {
    {PMD_ALARM_ACK_ADDR, alarm_acknowledged},
    {pmd_map::regs::CRT_REF_CLOCK_MONITOR_CONFIG, refclk_monitor_configured},
    {pmd_map::regs::LD_LIA_LD_PLL_CONTROL_1, pll_controlled},
    {PMD_CPU_INGRESS_MAIL_BOX_ADDR, ingress_written},
};
constexpr size_t write_behaviour_count = sizeof write_behaviours / sizeof write_behaviours[0];

struct read_behaviour {
    uint32_t addr;
    void (*polled)(pmd_chip *chip);
};

// Each runs when a frame is about to read its word, in table order, before any byte is answered.
constexpr read_behaviour read_behaviours[] = {
    {pmd_map::regs::LD_LIA_LD_PLL_STATUS, pll_status_polled},
    {PMD_CPU_EGRESS_MAIL_BOX_ADDR, egress_polled},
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
static_assert(words_of_reg(reset_values) && words_of_reg(write_behaviours) && words_of_reg(read_behaviours));

// Frames start on a word, so one that reaches any byte of a word reaches its first.
bool reaches(uint32_t offset, size_t len, uint32_t addr)
{
    return offset <= addr && addr - offset < len;
}

void before_reg_read(pmd_chip *chip, uint32_t offset, size_t len)
{
    for (const auto &b : read_behaviours) {
        if (reaches(offset, len, b.addr))
            b.polled(chip);
    }
}

// Only reads that move bytes count, so that a zero-length read-back is no read of the memory.
void after_iram_read(pmd_chip *chip, uint8_t *answer, size_t len)
{
    if (len == 0 || chip->iram_reads == max_count)
        return;
    chip->iram_reads++;
    if (chip->iram_reads == chip->settings.corrupt_readback)
        answer[0] ^= 1u;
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
    stop_pll(chip);
    clear_firmware_state(chip);
    chip->iram_reads = 0;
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
    uint32_t before[write_behaviour_count];
    for (size_t i = 0; i < write_behaviour_count; i++)
        before[i] = pmd_chip_reg(chip, write_behaviours[i].addr);
    copy(to, payload, payload_len);
    taken(chip, client, false, offset, payload, payload_len);
    if (client != PMD_I2C_CLIENT_REG)
        return static_cast<int>(len);
    for (size_t i = 0; i < write_behaviour_count; i++) {
        if (reaches(offset, payload_len, write_behaviours[i].addr))
            write_behaviours[i].written(chip, before[i]);
    }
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
    if (client == PMD_I2C_CLIENT_REG)
        before_reg_read(chip, offset, len);
    copy(answer, from, len);
    if (client == PMD_I2C_CLIENT_IRAM)
        after_iram_read(chip, answer, len);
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

// A chip held in reset drives no alarm, forgets the one it had and loses its register contents,
// RESETB among them, which stops the PLL, and its firmware's state.
void pmd_chip_set_in_reset(pmd_chip *chip, int in_reset)
{
    if (in_reset && !chip->in_reset) {
        load_reset_values(chip);
        stop_pll(chip);
        clear_firmware_state(chip);
    }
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

int pmd_chip_firmware_running(const pmd_chip *chip)
{
    if (!pmd_chip_cpu_running(chip))
        return 0;
    for (const uint8_t byte : chip->iram) {
        if (byte != 0)
            return 1;
    }
    return 0;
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
