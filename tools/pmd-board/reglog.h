// --reglog and --reglog-immediate: rules of the driver's register access log, set once the module
// is in memory and before its init runs, as module parameters would be, so that the bring-up
// can be watched register by register.
#pragma once

#include <cstdint>
#include <string>

namespace pmd_board {

// 'REG|BLOCK log|off OP MASK VALUE': REG is BLOCK.REGISTER or an address, BLOCK sets the rule of
// every register of the block; log keeps the accesses the rule matches, off none (a number is the
// flag bits as they are); OP is eq, ne, gt, lt or a number.
struct reglog_rule {
    std::string target;
    uint32_t flags = 0;
    uint32_t op = 0;
    uint32_t mask = 0;
    uint32_t value = 0;
};

// Each returns an empty string, or what is wrong with the rule. Parsing needs no driver; setting
// the rule names the register in the loaded module's database.
std::string reglog_parse(const std::string &text, reglog_rule *rule);
std::string reglog_check_rule(const reglog_rule &rule);
std::string reglog_set_rule(const reglog_rule &rule);
void reglog_set_immediate();
// Prints what the log holds into the kernel log; the number of entries.
int reglog_dump();

} // namespace pmd_board
