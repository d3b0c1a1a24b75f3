// Register and field access on a booted driver: lookups by name and address and what they leave
// in their out arguments, the decoded dump as the kernel log shows it, field arithmetic, and
// register and field reads and writes as frames on the bus and entries in the access log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kernel_log.h"
#include "tests/pmd_access/ru_fixture.h"

namespace {

using pmd_test::err;
using pmd_test::transfer_line;

// Adds to the shared fixture a cursor over the bus trace and helpers for the two logs, so that a
// test can compare exact lists of frames and exact log text for just the operations it ran.
class ru_access_test : public pmd_test::ru_test {
protected:
    // Bus lines since the last call.
    std::vector<std::string> new_bus_lines()
    {
        auto lines = trace();
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen_), lines.end());
        seen_ = lines.size();
        return fresh;
    }
    void SetUp() override
    {
        // A fatal assertion in the base set-up returns from that function alone, so the check
        // after it is needed to stop this one from going on with a driver that did not come up.
        ru_test::SetUp();
        if (HasFatalFailure())
            return;
        // The returned lines are dropped on purpose: the call moves the cursor past the frames of
        // the set-up. Together with the cleared kernel log this gives each test an empty start,
        // which comparisons of the whole log rely on.
        new_bus_lines();
        host::log_clear();
    }

    // Keeps every access of the register.
    void log_every_access(const char *block_name, const char *reg_name)
    {
        // The rule has to be set before the accesses a test wants to see in the dump. Accesses to
        // registers without such a rule do not show up in the dumps expected below.
        drv.ru_reg_rule_set(block(block_name), reg(reg_name), RU_RULE_FLAG_LOG, RU_RULE_OP_EQ, 0, 0);
    }
    // What a dump of the access log adds to the kernel log.
    std::string dump_text()
    {
        // The dump is printed into the kernel log, so its text is found as the difference in
        // length before and after. This holds as long as the log just grows in between. Dumping
        // also uses up the entries: a later call returns what was logged since the previous one.
        const std::string before = host::dmesg();
        drv.ru_log_dump();
        const std::string all = host::dmesg();
        return all.substr(before.size());
    }

    // Number of trace lines already returned by new_bus_lines(), or skipped in SetUp().
    size_t seen_ = 0;
};

TEST_F(ru_access_test, AddressLookupsAroundBothBlocks)
{
    struct addr_case {
        uint32_t addr;
        const char *block; // expected in the block out argument, or null
        const char *reg;   // expected in the register out argument, or null: left unwritten
    };
    // A block is found as the one with the highest base not above the address, with no upper
    // limit: 0x5FF still belongs to CRT, and 0xFFFFFFFF to LD_LIA. A register needs an exact hit
    // on its offset. CRT has 11 registers of 4 bytes from 0x280, so 0x2A8 is its last and 0x2AC is
    // already past the end; LD_LIA has 60 from 0x600, ending at 0x6EC.
    const addr_case cases[] = {
        {0x0, nullptr, nullptr},
        {0x27F, nullptr, nullptr},
        {0x280, "CRT_BLOCK", "CRT_SW_RESET_CONFIG_REG"},
        {0x282, "CRT_BLOCK", nullptr},
        {0x29C, "CRT_BLOCK", "CRT_CPU_INGRESS_MAIL_BOX_REG"},
        {0x2A8, "CRT_BLOCK", "CRT_CRT_PARAM_REG"},
        {0x2AC, "CRT_BLOCK", nullptr},
        {0x5FF, "CRT_BLOCK", nullptr},
        {0x600, "LD_LIA_BLOCK", "LD_LIA_LD_TEST_MUX_CTL_REG"},
        {0x602, "LD_LIA_BLOCK", nullptr},
        {0x668, "LD_LIA_BLOCK", "LD_LIA_LD_PLL_STATUS_REG"},
        {0x6EC, "LD_LIA_BLOCK", "LD_LIA_LD_LIA_PARAM_REG"},
        {0x6F0, "LD_LIA_BLOCK", nullptr},
        {0xFFFFFFFF, "LD_LIA_BLOCK", nullptr},
    };
    // Stand-ins that no lookup returns, to see which out arguments were written.
    const ru_block_rec untouched_block{};
    const ru_reg_rec untouched_reg{};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.addr);
        const ru_block_rec *expected_block = c.block != nullptr ? block(c.block) : nullptr;
        const ru_reg_rec *expected_reg = c.reg != nullptr ? reg(c.reg) : &untouched_reg;

        const ru_block_rec *b = &untouched_block;
        EXPECT_EQ(drv.ru_block_addr_find(c.addr, &b), c.block != nullptr ? 0 : -1);
        EXPECT_EQ(b, expected_block);

        // Both pointers are primed again, otherwise the block left by the first call would hide
        // whether the second lookup writes it.
        b = &untouched_block;
        const ru_reg_rec *r = &untouched_reg;
        // A register miss inside a block still reports the block: 0x282 returns -1 with b pointing
        // to CRT and r unchanged. Callers must go by the return code and not by a block pointer
        // that is set.
        EXPECT_EQ(drv.ru_reg_addr_find(c.addr, &b, &r), c.reg != nullptr ? 0 : -1);
        EXPECT_EQ(b, expected_block);
        EXPECT_EQ(r, expected_reg);
    }
    // Misses are reported through the return code alone; neither lookup writes to the kernel log.
    EXPECT_EQ(host::dmesg(), "");
}

TEST_F(ru_access_test, NamesMatchWholeAndCaseSensitive)
{
    // The fixture helpers take the name of the exported object, such as CRT_BLOCK, whereas the
    // driver's lookups take the name stored in the record, such as CRT.
    const ru_block_rec *ld_lia = block("LD_LIA_BLOCK");
    const ru_block_rec *crt = block("CRT_BLOCK");
    const ru_reg_rec *pll_status = reg("LD_LIA_LD_PLL_STATUS_REG");
    // Untyped pointers let blocks, registers and fields share one table. The comparison is by
    // identity, so a copy of a record with the right name would not pass.
    struct name_case {
        const void *found;
        const void *expected;
        const char *what;
    };
    // Register names are searched within the given block and carry no block prefix, hence
    // LD_PLL_STATUS is found in LD_LIA, but neither in CRT nor as LD_LIA_LD_PLL_STATUS. Shortened
    // names and names with a trailing blank catch a comparison that stops at the length of either
    // string.
    const name_case cases[] = {
        {drv.ru_block_name_find("CRT"), crt, "CRT"},
        {drv.ru_block_name_find("LD_LIA"), ld_lia, "LD_LIA"},
        {drv.ru_block_name_find("crt"), nullptr, "crt"},
        {drv.ru_block_name_find("CRT "), nullptr, "CRT with a trailing blank"},
        {drv.ru_block_name_find("CR"), nullptr, "CR"},
        {drv.ru_block_name_find(""), nullptr, "empty block name"},
        {drv.ru_reg_name_find(ld_lia, "LD_PLL_STATUS"), pll_status, "LD_PLL_STATUS"},
        {drv.ru_reg_name_find(ld_lia, "LD_LIA_LD_PLL_STATUS"), nullptr, "block-prefixed"},
        {drv.ru_reg_name_find(ld_lia, "ld_pll_status"), nullptr, "ld_pll_status"},
        {drv.ru_reg_name_find(ld_lia, "LD_PLL_STATUS "), nullptr, "LD_PLL_STATUS with a trailing blank"},
        {drv.ru_reg_name_find(crt, "LD_PLL_STATUS"), nullptr, "LD_PLL_STATUS in CRT"},
        {drv.ru_reg_name_find(crt, "CPU_STATUS"), reg("CRT_CPU_STATUS_REG"), "CPU_STATUS"},
        {drv.ru_field_name_find(pll_status, "LD_PLL_LOCK"), field("LD_LIA_LD_PLL_STATUS_LD_PLL_LOCK_FIELD"),
         "LD_PLL_LOCK"},
        {drv.ru_field_name_find(pll_status, "reserved1"), field("LD_LIA_LD_PLL_STATUS_reserved1_FIELD"),
         "reserved1"},
        {drv.ru_field_name_find(pll_status, "LD_PLL_LOC"), nullptr, "LD_PLL_LOC"},
        {drv.ru_field_name_find(pll_status, "LD_PLL_LOCK "), nullptr, "LD_PLL_LOCK with a trailing blank"},
        {drv.ru_field_name_find(reg("LD_LIA_LD_RX0_DFS_LO_REG"), "LD_RX0_DFS_LO"),
         field("LD_LIA_LD_RX0_DFS_LO_LD_RX0_DFS_LO_FIELD"), "a field named as its register"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.found, c.expected) << c.what;

    // Nothing to find in a block without registers or a register without fields.
    const ru_block_rec empty_block{"CRT", 0x280, 0, nullptr};
    const ru_reg_rec empty_reg{"CPU_STATUS", 0x14, 12, 0, nullptr};
    // Both names exist in the real CRT tables, so a null result shows that the search follows the
    // count in the record it was given. With a count of 0 the null table pointer must not be
    // followed.
    EXPECT_EQ(drv.ru_reg_name_find(&empty_block, "CPU_STATUS"), nullptr);
    EXPECT_EQ(drv.ru_field_name_find(&empty_reg, "reserved0"), nullptr);
}

TEST_F(ru_access_test, FieldValuesAreNotClipped)
{
    struct field_case {
        const char *field;
        uint32_t reg_value;
        uint32_t field_value;
        uint32_t set; // ru_field_set's result
    };
    // The field's mask is cleared in the register value and the shifted field value is put in. For
    // NDIV_INT, with mask 0xFF00 and shift 8, 0xFFFFFFFF becomes 0xFFFF00FF and then 0xFFFF63FF.
    // The value is not cut to the width: 0x163 shifted by 8 is 0x16300, one bit too far, so
    // callers have to keep values within the field themselves.
    const field_case cases[] = {
        {"LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_NDIV_INT_FIELD", 0xFFFFFFFF, 0x63, 0xFFFF63FF},
        // Bit 16 of the result lies in the neighbouring field CFG_LD_PLL_KA.
        {"LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_NDIV_INT_FIELD", 0x00000000, 0x163, 0x00016300},
        {"CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD", 0xFFFFFFFF, 0, 0xFFFFFFFD},
        {"CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD", 0x00000000, 1, 0x00000002},
        {"CRT_CPU_EGRESS_MAIL_BOX_CPU_HOST_MAIL_BOX_FIELD", 0x12345678, 0xCAFEF00D, 0xCAFEF00D},
    };
    const ru_block_rec *ld_lia = block("LD_LIA_BLOCK");
    const ru_reg_rec *pll_control_1 = reg("LD_LIA_LD_PLL_CONTROL_1_REG");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << std::hex << " 0x" << c.reg_value << " 0x" << c.field_value);
        // Only the field record counts; the block and register passed do not.
        EXPECT_EQ(drv.ru_field_set(ld_lia, pll_control_1, field(c.field), c.reg_value, c.field_value), c.set);
    }
    const ru_field_rec *ka = field("LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_KA_FIELD");
    // Reads back the spilled bit through the neighbour: 0x16300 masked with 0x70000 is 0x10000,
    // and shifted down by 16 that gives 1.
    EXPECT_EQ(drv.ru_field_get(ld_lia, pll_control_1, ka, 0x00016300), 1u);

    struct get_case {
        const char *field;
        uint32_t reg_value;
        uint32_t get;
    };
    // Reading masks first and then shifts, so the result is clean of other fields: 0xFFFF63FF
    // gives 0x6300 and then 0x63. The 25 bits of reserved0 start at bit 7 and reach bit 31; the
    // result 0x1FFFFFF shows that no sign bits are shifted in.
    const get_case gets[] = {
        {"LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_NDIV_INT_FIELD", 0xFFFF63FF, 0x63},
        {"CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD", 0xFFFFFFFD, 0},
        {"CRT_DIGITAL_BLOCK_RESET_CONFIG_reserved0_FIELD", 0xFFFFFFFF, 0x1FFFFFF},
        {"CRT_CPU_EGRESS_MAIL_BOX_CPU_HOST_MAIL_BOX_FIELD", 0xDEADBEEF, 0xDEADBEEF},
    };
    // The block and register are null here, so ru_field_get must work from the field record alone
    // and must not follow the other two pointers.
    for (const auto &c : gets)
        EXPECT_EQ(drv.ru_field_get(nullptr, nullptr, field(c.field), c.reg_value), c.get) << c.field;
}

// The lines bypass the log facility: they are written with it switched off, each as a printk
// of its own at the default level.
TEST_F(ru_access_test, PrintDecodesEveryFieldAsPlainLines)
{
    host::log_facility_set_level(PMD_LOG_ID, host::log_level_off);
    // The value to decode is passed in by the caller. In 2 just bit 1 is set, which makes
    // STAT_CPU_IDLE_MODE 1 and the other two fields 0.
    EXPECT_EQ(drv.ru_reg_print(block("CRT_BLOCK"), reg("CRT_CPU_STATUS_REG"), 2), 0);
    // The heading pads the value to eight digits after 0X, while field values follow 0x without
    // padding. Text and spacing are compared exactly, so a change of format has to be made here
    // and in the other expected dumps too.
    const std::vector<std::string> lines = {
        "CRT.CPU_STATUS: 0X00000002\n",
        "    reserved0[31:2]: 0x0\n",
        "    STAT_CPU_IDLE_MODE[1:1]: 0x1\n",
        "    STAT_CPU_STOP_MODE[0:0]: 0x0\n",
    };
    EXPECT_EQ(host::dmesg(), lines[0] + lines[1] + lines[2] + lines[3]);
    const auto calls = host::printk_calls();
    // Fatal because the loop below indexes calls by the size of lines; a shorter list would be
    // read past its end.
    ASSERT_EQ(calls.size(), lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(calls[i].level, host::default_message_loglevel) << i;
        EXPECT_EQ(calls[i].text, lines[i]);
    }
}

TEST_F(ru_access_test, PrintByAddressAndByName)
{
    struct print_case {
        int rc;
        int expected_rc;
        const char *text;
    };
    // Entries of a braced list are evaluated from left to right, which fixes the order of the
    // printed texts. In 0x80000ABC bit 31 gives 1, bits 30 to 12 give 0 and bits 11 to 0 give
    // 0xABC. The failing rows cover an address below both blocks, one between two registers, one
    // past the last register, and names with wrong case, a block prefix or the wrong block.
    const print_case cases[] = {
        {drv.ru_reg_addr_print(0x6EC, 0xDEADBEEF), 0,
         "LD_LIA.LD_LIA_PARAM: 0XDEADBEEF\n"
         "    reserved_for_eco0[31:0]: 0xDEADBEEF\n"},
        {drv.ru_reg_name_print("CRT", "ADC_CLOCK_COUNTER_STATUS", 0x80000ABC), 0,
         "CRT.ADC_CLOCK_COUNTER_STATUS: 0X80000ABC\n"
         "    STAT_ADC_CLKCNT_DONE[31:31]: 0x1\n"
         "    reserved0[30:12]: 0x0\n"
         "    STAT_ADC_CLKCNT_RESULT[11:0]: 0xABC\n"},
        {drv.ru_reg_addr_print(0x27F, 1), -1, ""},
        {drv.ru_reg_addr_print(0x282, 1), -1, ""},
        {drv.ru_reg_addr_print(0x6F0, 1), -1, ""},
        {drv.ru_reg_name_print("crt", "CPU_STATUS", 1), -1, ""},
        {drv.ru_reg_name_print("CRT", "CRT_CPU_STATUS", 1), -1, ""},
        {drv.ru_reg_name_print("LD_LIA", "CPU_STATUS", 1), -1, ""},
    };
    // Each call ran as the table was built; their texts follow each other in the log.
    std::string expected;
    for (const auto &c : cases) {
        EXPECT_EQ(c.rc, c.expected_rc) << c.text;
        expected += c.text;
    }
    // Failing rows add an empty text, so comparing the whole log also proves that a failed lookup
    // prints nothing.
    EXPECT_EQ(host::dmesg(), expected);
}

TEST_F(ru_access_test, RegisterValuesCrossTheBusMostSignificantByteFirst)
{
    const ru_block_rec *crt = block("CRT_BLOCK");
    const ru_block_rec *ld_lia = block("LD_LIA_BLOCK");
    // The device side is preset by full address, which is block base plus register offset: 0x280 +
    // 0x14 is 0x294 for CPU_STATUS.
    pmd().set_reg(0x294, 2);
    pmd().set_reg(0x2A8, 0x12345678);

    uint32_t value = 0;
    EXPECT_EQ(drv.ru_reg_read(crt, reg("CRT_CPU_STATUS_REG"), &value), 0);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(drv.ru_reg_read(crt, reg("CRT_CRT_PARAM_REG"), &value), 0);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(drv.ru_reg_write(ld_lia, reg("LD_LIA_LD_TRIG1_PATT_REG"), 0xA1B2C3D4), 0);
    EXPECT_EQ(pmd().reg(0x638), 0xA1B2C3D4u);
    // The address and the value both appear with the most significant byte first: 0x294 as
    // 00000294 and 0xA1B2C3D4 as a1b2c3d4. A write carries two leading bytes, four of address and
    // four of data, which makes the 10 at the end of its line. A read ends with the length asked
    // for, the length received and the data.
    EXPECT_EQ(new_bus_lines(), (std::vector<std::string>{
                                   "R 0 070100000294 4 4 00000002",
                                   "R 0 0701000002a8 4 4 12345678",
                                   "W 0 070000000638a1b2c3d4 10",
                               }));
    // The transfers' own debug lines are all the log holds.
    EXPECT_EQ(host::dmesg(), transfer_line(true, "REG", 0x294, 4) + transfer_line(true, "REG", 0x2A8, 4) +
                                 transfer_line(false, "REG", 0x638, 4));
}

TEST_F(ru_access_test, FieldReadAndWriteTouchOnlyTheirField)
{
    const ru_block_rec *ld_lia = block("LD_LIA_BLOCK");
    const ru_reg_rec *pll_control_1 = reg("LD_LIA_LD_PLL_CONTROL_1_REG");
    const ru_field_rec *ndiv_int = field("LD_LIA_LD_PLL_CONTROL_1_CFG_LD_PLL_NDIV_INT_FIELD");
    log_every_access("LD_LIA_BLOCK", "LD_LIA_LD_PLL_CONTROL_1_REG");
    pmd().set_reg(0x65C, 0xFFFFFFFF);

    // A field write reads the register, replaces the field's bits and writes the whole word back.
    // Starting from all ones makes damage to any other field visible as a cleared bit.
    EXPECT_EQ(drv.ru_field_write(ld_lia, pll_control_1, ndiv_int, 0x63), 0);
    EXPECT_EQ(pmd().reg(0x65C), 0xFFFF63FFu);
    EXPECT_EQ(drv.ru_field_read(ld_lia, pll_control_1, ndiv_int), 0x63u);
    // The CRT register is read once with every bit but the field's set, and once with the field's
    // bit alone, so neighbouring bits cannot fake the result. No log rule covers it, so these
    // reads are on the bus but not in the dump below.
    pmd().set_reg(0x288, 0xFFFFFFFD);
    EXPECT_EQ(drv.ru_field_read(block("CRT_BLOCK"), reg("CRT_DIGITAL_BLOCK_RESET_CONFIG_REG"),
                                field("CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD")),
              0u);
    pmd().set_reg(0x288, 0x2);
    EXPECT_EQ(drv.ru_field_read(block("CRT_BLOCK"), reg("CRT_DIGITAL_BLOCK_RESET_CONFIG_REG"),
                                field("CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD")),
              1u);
    // The first two frames belong to the single field write, the other three to one field read
    // each.
    EXPECT_EQ(new_bus_lines(), (std::vector<std::string>{
                                   "R 0 07010000065c 4 4 ffffffff",
                                   "W 0 07000000065cffff63ff 10",
                                   "R 0 07010000065c 4 4 ffff63ff",
                                   "R 0 070100000288 4 4 fffffffd",
                                   "R 0 070100000288 4 4 00000002",
                               }));

    // The field write is a read and then a write in the access log; the field read one read.
    const std::string fields = "    reserved0[31:26]: 0x3F\n"
                               "    CFG_LD_PLL_KP[25:22]: 0xF\n"
                               "    CFG_LD_PLL_KI[21:19]: 0x7\n"
                               "    CFG_LD_PLL_KA[18:16]: 0x7\n";
    // The field lines are kept in two parts because NDIV_INT, the one field that changes, sits
    // between them in the decoded order.
    const std::string low_fields = "    CFG_LD_PLL_PDIV[7:5]: 0x7\n"
                                   "    CFG_LD_PLL_REFCLK_SEL[4:4]: 0x1\n"
                                   "    CFG_LD_PLL_POST_RESETB[3:3]: 0x1\n"
                                   "    CFG_LD_PLL_RESETB[2:2]: 0x1\n"
                                   "    CFG_LD_PLL_PWRDN[1:1]: 0x1\n"
                                   "    CFG_LD_PLL_MODE1P25[0:0]: 0x1\n";
    // Clearing the kernel log leaves the access log alone, so the entries recorded above are still
    // there to be dumped.
    host::log_clear();
    // The write entry holds the merged word 0xFFFF63FF and not the bare field value 0x63, since
    // the field write goes through a whole register write.
    EXPECT_EQ(dump_text(), "READ LD_LIA.LD_PLL_CONTROL_1: 0XFFFFFFFF\n" + fields +
                               "    CFG_LD_PLL_NDIV_INT[15:8]: 0xFF\n" + low_fields +
                               "WRITE LD_LIA.LD_PLL_CONTROL_1: 0XFFFF63FF\n" + fields +
                               "    CFG_LD_PLL_NDIV_INT[15:8]: 0x63\n" + low_fields +
                               "READ LD_LIA.LD_PLL_CONTROL_1: 0XFFFF63FF\n" + fields +
                               "    CFG_LD_PLL_NDIV_INT[15:8]: 0x63\n" + low_fields);
}

// A read that fails leaves nothing in the access log; a write is logged before it is tried.
// Neither adds a line to what the transport logs itself.
TEST_F(ru_access_test, FailedTransfersPassTheirStatusOn)
{
    const ru_block_rec *ld_lia = block("LD_LIA_BLOCK");
    const ru_reg_rec *trig1_patt = reg("LD_LIA_LD_TRIG1_PATT_REG");
    log_every_access("LD_LIA_BLOCK", "LD_LIA_LD_TRIG1_PATT_REG");

    struct fault_case {
        void (*hook)(uint64_t);
        const char *hook_name;
        const char *read_line;
        const char *write_line;
    };
    // The failing call reports -1 and the short one stops a byte early, at 3 of 4 for a read and 9
    // of 10 for a write. Of 0x00C0FFEE the short read brings in 00, c0 and ff, and the last byte
    // shows 00 instead of ee. Both faults must end in the same status.
    const fault_case cases[] = {
        {host::transport_fail_call, "fail", "R 0 070100000638 4 -1 07010000", "W 0 0700000006380badf00d -1"},
        {host::transport_short_call, "short", "R 0 070100000638 4 3 00c0ff00", "W 0 0700000006380badf00d 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hook_name);
        // Set anew in each round so that the bytes of the short read are known, whatever the write
        // attempts of the previous round left in the register.
        pmd().set_reg(0x638, 0x00C0FFEE);
        host::log_clear();
        uint32_t value = 0;
        // The fault is aimed at the next transport call, so it has to be armed again right before
        // each operation.
        c.hook(next_call());
        EXPECT_EQ(drv.ru_reg_read(ld_lia, trig1_patt, &value), -1);
        EXPECT_EQ(new_bus_lines(), std::vector<std::string>{c.read_line});
        // Line numbers in the error text are replaced before comparing, so edits to the driver
        // source do not break the expected string. The transfer's debug line comes first, then the
        // error.
        EXPECT_EQ(pmd_test::with_line_numbers_as_n(host::dmesg()),
                  transfer_line(true, "REG", 0x638, 4) + err("pmd_dev_i2c_op", "Error in read operation to PMD\n"));
        EXPECT_EQ(dump_text(), "");

        host::log_clear();
        c.hook(next_call());
        EXPECT_EQ(drv.ru_reg_write(ld_lia, trig1_patt, 0x0BADF00D), -1);
        EXPECT_EQ(new_bus_lines(), std::vector<std::string>{c.write_line});
        EXPECT_EQ(pmd_test::with_line_numbers_as_n(host::dmesg()),
                  transfer_line(false, "REG", 0x638, 4) + err("pmd_dev_i2c_op", "Error in write operation to PMD\n"));
        // The entry shows the value that was meant to be written, although the transfer failed.
        // 0x0BADF00D splits into 0x0B in the top byte, printed as 0xB, and 0xADF00D in the lower
        // 24 bits.
        EXPECT_EQ(dump_text(), "WRITE LD_LIA.LD_TRIG1_PATT: 0X0BADF00D\n"
                               "    reserved0[31:24]: 0xB\n"
                               "    CFG_LD_TRIG1_PATT[23:0]: 0xADF00D\n");

        // A field write whose read fails sends nothing more; a field read that fails reads 0.
        pmd().set_reg(0x638, 0x00C0FFEE);
        // Counted after the register is preset, so that the comparison at the end of the round
        // covers just the two field operations.
        const unsigned writes = pmd().reg_writes(0x638);
        c.hook(next_call());
        EXPECT_EQ(drv.ru_field_write(ld_lia, trig1_patt, field("LD_LIA_LD_TRIG1_PATT_CFG_LD_TRIG1_PATT_FIELD"), 1),
                  -1);
        EXPECT_EQ(new_bus_lines(), std::vector<std::string>{c.read_line});
        c.hook(next_call());
        // The 0 returned on failure looks the same as a field that holds 0, so a caller of
        // ru_field_read cannot tell the two apart from the result.
        EXPECT_EQ(drv.ru_field_read(ld_lia, trig1_patt, field("LD_LIA_LD_TRIG1_PATT_CFG_LD_TRIG1_PATT_FIELD")), 0u);
        EXPECT_EQ(new_bus_lines(), std::vector<std::string>{c.read_line});
        // The earlier dump used up the entry of the failed register write. Nothing new is there
        // because the field write gave up before its write step, where the entry would have been
        // made.
        EXPECT_EQ(dump_text(), "");
        EXPECT_EQ(pmd().reg_writes(0x638), writes);
    }
}

} // namespace
