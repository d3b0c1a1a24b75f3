// pmdctl's own parts on their own: its buffers, which the record's 32-bit address must reach,
// and the kernel log's records as /dev/kmsg gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/command_layer/driver_errors.h"
#include "tools/pmdctl/kernel_log_errors.h"
#include "tools/pmdctl/low_buffers.h"

namespace {

TEST(PmdctlBuffers, LieWhereTheRecordsAddressReachesThem)
{
    pmdctl::low_buffers buffers;
    // An empty string means the mapping succeeded. The assertion ends the test otherwise, as the
    // pointers below are used directly.
    ASSERT_EQ(buffers.map(), "");
    const uintptr_t record = reinterpret_cast<uintptr_t>(buffers.record());
    const uintptr_t data_end = reinterpret_cast<uintptr_t>(buffers.data()) + pmdctl::low_buffers::data_max;
    // The last byte is compared, not the end, so a buffer finishing exactly at 4 GiB would still
    // pass.
    EXPECT_LE(data_end - 1, uintptr_t{0xFFFFFFFFu});
    // The data must start at or after the end of the record, so the two don't overlap.
    EXPECT_GE(reinterpret_cast<uintptr_t>(buffers.data()), record + sizeof(pmd_ioctl_rec));
    // The address the record carries is the buffer's own.
    const pmd_ioctl_uaddr at = pmdctl::low_buffers::user_address(buffers.data());
    EXPECT_EQ((uintptr_t)at, reinterpret_cast<uintptr_t>(buffers.data()));
    // All of it is there to be written.
    std::memset(buffers.data(), 0xA5, pmdctl::low_buffers::data_max);
    std::memset(buffers.record(), 0, sizeof(pmd_ioctl_rec));
    // The record was cleared after the data was filled, so the data's last byte must still hold
    // the fill value.
    EXPECT_EQ(buffers.data()[pmdctl::low_buffers::data_max - 1], 0xA5);
}

// The message lies between the first semicolon and the newline, so the SUBSYSTEM line is dropped
// while the space before the newline stays. In the records "\\x1b" is four plain characters that
// must become one escape byte; the malformed \xZZ passes through unchanged, and text without a
// header gives an empty message.
TEST(PmdctlKernelLog, RecordsMessageWithItsEscapesUndone)
{
    struct {
        const char *record;
        const char *message;
    } const cases[] = {
        {"3,812,5140900,-;\\x1b[31m[ERROR PMD]\\x1b[0m check_dword_offset,97: Invalid offset. Should be 4 byte "
         "aligned \n SUBSYSTEM=x\n",
         "\x1b[31m[ERROR PMD]\x1b[0m check_dword_offset,97: Invalid offset. Should be 4 byte aligned "},
        {"6,1,0,-;plain line\n", "plain line"},
        {"6,2,0,c;a backslash \\x5c and a bad escape \\xZZ", "a backslash \\ and a bad escape \\xZZ"},
        {"no header", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pmdctl::kmsg_message(c.record), c.message) << c.record;
}

TEST(PmdctlKernelLog, TheDriversErrorLinesAreToldAsTheBoardTellsThem)
{
    std::string errors;
    tools::add_driver_error(pmdctl::kmsg_message("3,1,0,-;\\x1b[31m[ERROR PMD]\\x1b[0m pmd_set_msg_check,40:  msg_id = 5  "
                                                 "is not a set msg \n"),
                            &errors);
    tools::add_driver_error(pmdctl::kmsg_message("7,2,0,-;[DBG PMD] pmd_dev_file_ioctl: something\n"), &errors);
    tools::add_driver_error(pmdctl::kmsg_message("3,3,0,-;[ERROR PMD] finish_msg,9: second\n"), &errors);
    EXPECT_EQ(errors, "pmd_set_msg_check: msg_id = 5  is not a set msg; finish_msg: second");
}

// What a failed command's lines say of why: its error lines when it wrote any; else, where debug
// lines may say, its last three; a line of neither kind, or a debug line with no message, says
// nothing. The same lines whether the board's log or /dev/kmsg gave them.
TEST(PmdctlKernelLog, ErrorLinesOrElseTheLastDebugLinesSayWhy)
{
    const std::string err1 = "\x1b[0;33;41m[ERROR PMD] abort_msg ,120:  Msg transaction failed \x1b[0m";
    const std::string dbg = "[DBG PMD] pmd_msg_handler: ,msg len is not yet defined ";
    struct {
        std::vector<std::string> lines;
        bool debug_may_say;
        std::string reason;
    } cases[] = {
        {{dbg, err1, dbg}, true, "abort_msg: Msg transaction failed"},
        {{"[DBG PMD] a: 1", "[DBG PMD] b: 2", "[DBG PMD] c: 3", "[DBG PMD] d: 4"}, true, "b: 2; c: 3; d: 4"},
        {{dbg}, false, ""},
        {{"[DBG PMD] empty:   ", "plain text", "[ERROR PMD] no_line_number: x"}, true, ""},
        {{"[ERROR PMD] f,12: one", "[ERROR PMD] g,13: two"}, false, "f: one; g: two"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tools::driver_reason(c.lines, c.debug_may_say), c.reason) << c.lines.front();
}

} // namespace
