/*
 * Turns the text of an access log rule into a reglog_rule and hands it to the loaded driver by
 * calling the module's functions through their symbols. Parsing looks only at the form of the
 * words; checking also resolves the target in the register names; setting resolves it again and
 * then calls the driver. Setting a rule, switching on immediate logging and dumping therefore need
 * the module in memory first.
 */
#include "reglog.h"

#include <sstream>
#include <vector>

#include "driver/pmd_access/ru_log.h"
#include "host/module_loader.h"
#include "tools/command_layer/register_names.h"
#include "user_input/number_text.h"

namespace pmd_board {

using namespace tools;
namespace {

// T comes from decltype of the driver's own declaration, so arguments are checked against its
// header. The compiler cannot check that the name in the string is the same function, so keep the
// two alike at each call.
template <typename T>
T *driver_function(const char *name)
{
    return reinterpret_cast<T *>(host::module_symbol(name));
}

// log keeps the accesses the rule matches, off keeps none; a number is the flag bits as they are.
constexpr user_input::named_number flag_names[] = {{"log", RU_RULE_FLAG_LOG}, {"off", 0}};
constexpr user_input::named_number op_names[] = {
    {"eq", RU_RULE_OP_EQ}, {"ne", RU_RULE_OP_NE}, {"gt", RU_RULE_OP_GT}, {"lt", RU_RULE_OP_LT}};

// One of the names, or a 32-bit number.
bool parse_named(const std::string &text, std::span<const user_input::named_number> names, uint32_t *out)
{
    uint64_t n = 0;
    // The 0xFFFFFFFF limit makes the cast below lossless; on failure *out is left as it was.
    if (!user_input::parse_name_or_number(text, names, 0xFFFFFFFF, &n))
        return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

} // namespace

std::string reglog_parse(const std::string &text, reglog_rule *rule)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    // Words are split at white space alone, with no quoting: `CORE.CTRL log eq 0xFF 0x10` gives
    // the five words needed.
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.size() != 5)
        return "a rule is 'REG|BLOCK log|off OP MASK VALUE'";
    uint64_t mask = 0, value = 0;
    // flags and op go straight into the rule while the other fields wait for the end, so a rule is
    // complete only when the returned string is empty.
    if (!parse_named(w[1], flag_names, &rule->flags))
        return "the rule's flag is log, off or a 32-bit number (log is " + std::to_string(RU_RULE_FLAG_LOG) + "), not '" +
               w[1] + "'";
    if (!parse_named(w[2], op_names, &rule->op))
        return "OP must be eq, ne, gt, lt or a number, not '" + w[2] + "'";
    if (!user_input::parse_unsigned(w[3], 0xFFFFFFFF, &mask))
        return "MASK must be a 32-bit number, not '" + w[3] + "'";
    if (!user_input::parse_unsigned(w[4], 0xFFFFFFFF, &value))
        return "VALUE must be a 32-bit number, not '" + w[4] + "'";
    // The target is taken as written; whether it names anything is for reglog_check_rule or
    // reglog_set_rule to find.
    rule->target = w[0];
    rule->mask = static_cast<uint32_t>(mask);
    rule->value = static_cast<uint32_t>(value);
    return {};
}

namespace {

// The block a rule names, or else its register: an error when it names neither.
std::string find_target(const std::string &target, register_ref *ref)
{
    // A block is tried first, so a word that names a block is not looked up as a register.
    if (find_block(target, ref).empty())
        return {};
    // Clears what the failed block lookup may have left, so that the register lookup starts
    // without a block.
    ref->block = nullptr;
    uint64_t address = 0;
    // A word with neither a dot nor a numeric value cannot be a register, so the block lookup's
    // error is the one told. A number such as 0x1200 goes on to find_register as an address.
    if (target.find('.') == std::string::npos && !user_input::parse_unsigned(target, 0xFFFFFFFF, &address))
        return find_block(target, ref) + ", and a register is BLOCK.REGISTER or an address";
    return find_register(target, ref);
}

} // namespace

std::string reglog_check_rule(const reglog_rule &rule)
{
    register_ref ref;
    return find_target(rule.target, &ref);
}

std::string reglog_set_rule(const reglog_rule &rule)
{
    register_ref ref;
    if (std::string error = find_target(rule.target, &ref); !error.empty())
        return error;
    // With the lookup a success, no register means the target named a block, and the rule goes to
    // the whole block.
    if (ref.reg == nullptr) {
        driver_function<decltype(ru_block_rule_set)>("ru_block_rule_set")(ref.block, rule.flags, rule.op, rule.mask,
                                                                          rule.value);
        return {};
    }
    driver_function<decltype(ru_reg_rule_set)>("ru_reg_rule_set")(ref.block, ref.reg, rule.flags, rule.op, rule.mask,
                                                                  rule.value);
    return {};
}

void reglog_set_immediate()
{
    driver_function<decltype(ru_immediate_log_enable)>("ru_immediate_log_enable")(1);
}

int reglog_dump()
{
    // The driver's own return value is passed on as the number of entries.
    return driver_function<decltype(ru_log_dump)>("ru_log_dump")();
}

} // namespace pmd_board
