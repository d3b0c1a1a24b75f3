#include "register_names.h"

#include <algorithm>
#include <cctype>

#include "user_input/number_text.h"

namespace tools {
namespace {

// Edit distance, blind to case: a name typed in the wrong case is one the user meant.
size_t distance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t above = row[j];
            const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                              std::toupper(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean A, B or C?)", or nothing when no candidate is close.
std::string suggestion(const std::string &text, const std::vector<std::string> &candidates)
{
    const auto near = closest_names(text, candidates);
    std::string s;
    for (size_t i = 0; i < near.size(); i++)
        s += (i == 0 ? " (did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
    return near.empty() ? s : s + "?)";
}

std::string not_found(const std::string &what, const std::string &text, const std::vector<std::string> &candidates)
{
    return "no " + what + " '" + text + "'" + suggestion(text, candidates);
}

std::vector<std::string> block_names()
{
    std::vector<std::string> names;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++)
        names.push_back((*b)->name);
    return names;
}

std::vector<std::string> register_names()
{
    std::vector<std::string> names;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        for (uint32_t r = 0; r < (*b)->reg_count; r++)
            names.push_back(register_name({*b, (*b)->regs[r], nullptr}));
    }
    return names;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// How far a name is from what was typed: its edit distance, or that of its last part alone
// (CPU_STATUS for CRT.CPU_STATUS); a name that holds the text, or is held in it, counts as near.
// How far a name is from the text; past `limit` only known to be past it. Two words whose lengths
// differ by more than the limit are at least that far apart, and are not compared letter by
// letter: a huge text costs no more than a long one.
size_t closeness(const std::string &text, const std::string &name, size_t limit)
{
    const auto bounded = [&](const std::string &other) {
        const size_t gap = text.size() > other.size() ? text.size() - other.size() : other.size() - text.size();
        return gap > limit ? gap : distance(text, other);
    };
    size_t d = bounded(name);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        d = std::min(d, bounded(name.substr(dot + 1)));
    if (text.size() >= 3 && (upper(name).find(upper(text)) != std::string::npos ||
                             upper(text).find(upper(name)) != std::string::npos))
        d = std::min<size_t>(d, 1);
    return d;
}

std::string hex_address(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X", address);
    return text;
}

// The registers on either side of an address that names none, or the blocks' ranges when it
// lies in no block.
std::string nearest_registers(uint32_t address)
{
    std::string below, above, ranges;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        ranges += std::string(ranges.empty() ? "" : ", ") + (*b)->name + " " + hex_address((*b)->addr) + "-" +
                  hex_address((*b)->addr + 4 * ((*b)->reg_count - 1));
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const uint32_t at = (*b)->addr + (*b)->regs[r]->offset;
            const std::string name = register_name({*b, (*b)->regs[r], nullptr}) + " at " + hex_address(at);
            if (at < address && at + 4 > address)
                below = name;
            if (at > address && at < address + 4)
                above = name;
        }
    }
    if (below.empty() && above.empty())
        return "registers lie in " + ranges;
    return "nearest: " + below + (below.empty() || above.empty() ? "" : ", ") + above;
}

} // namespace

std::vector<std::string> closest_names(const std::string &text, const std::vector<std::string> &candidates)
{
    const size_t limit = std::max<size_t>(2, text.size() / 3);
    std::vector<std::pair<size_t, std::string>> scored;
    for (const auto &name : candidates) {
        if (const size_t d = closeness(text, name, limit); d <= limit)
            scored.emplace_back(d, name);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> best;
    for (size_t i = 0; i < scored.size() && i < 3; i++)
        best.push_back(scored[i].second);
    return best;
}

std::string register_name(const register_ref &ref)
{
    std::string name = std::string(ref.block->name) + "." + ref.reg->name;
    if (ref.field != nullptr)
        name += std::string(".") + ref.field->name;
    return name;
}

namespace {

bool same_blind_to_case(const char *name, const std::string &text)
{
    return upper(name) == upper(text);
}

// The driver matches names exactly; a name in another case is the same name to a user.
const ru_block_rec *block_in_any_case(const std::string &text)
{
    if (const ru_block_rec *exact = driver_block_find(text.c_str()))
        return exact;
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        if (same_blind_to_case((*b)->name, text))
            return *b;
    }
    return nullptr;
}

const ru_reg_rec *register_in_any_case(const ru_block_rec *block, const std::string &text)
{
    if (const ru_reg_rec *exact = driver_reg_find(block, text.c_str()))
        return exact;
    for (uint32_t r = 0; r < block->reg_count; r++) {
        if (same_blind_to_case(block->regs[r]->name, text))
            return block->regs[r];
    }
    return nullptr;
}

const ru_field_rec *field_in_any_case(const ru_reg_rec *reg, const std::string &text)
{
    if (const ru_field_rec *exact = driver_field_find(reg, text.c_str()))
        return exact;
    for (uint32_t f = 0; f < reg->field_count; f++) {
        if (same_blind_to_case(reg->fields[f]->name, text))
            return reg->fields[f];
    }
    return nullptr;
}

} // namespace

std::string find_block(const std::string &text, register_ref *ref)
{
    ref->block = block_in_any_case(text);
    return ref->block != nullptr ? std::string() : not_found("block", text, block_names());
}

std::string find_register(const std::string &text, register_ref *ref)
{
    uint64_t address = 0;
    if (user_input::parse_unsigned(text, 0xFFFFFFFF, &address)) {
        const ru_block_rec *block = nullptr;
        const ru_reg_rec *reg = nullptr;
        if (driver_reg_addr_find(static_cast<uint32_t>(address), &block, &reg) == 0) {
            *ref = {block, reg, nullptr};
            return {};
        }
        return "no register at " + hex_address(static_cast<uint32_t>(address)) + " (" +
               nearest_registers(static_cast<uint32_t>(address)) + ")";
    }
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return "no register '" + text + "': a register is BLOCK.REGISTER or an address" +
               suggestion(text, register_names());
    register_ref found;
    if (find_block(text.substr(0, dot), &found).empty())
        found.reg = register_in_any_case(found.block, text.substr(dot + 1));
    if (found.reg == nullptr)
        return not_found("register", text, register_names());
    *ref = found;
    return {};
}

std::string find_field(const std::string &text, register_ref *ref)
{
    // A register alone, where its field is wanted, lacks the field's name; it is no register
    // named by its last part.
    if (register_ref whole; find_register(text, &whole).empty()) {
        std::string fields;
        for (uint32_t f = 0; f < whole.reg->field_count && f < 3; f++)
            fields += std::string(f == 0 ? "" : ", ") + register_name(whole) + "." + whole.reg->fields[f]->name;
        return register_name(whole) + " is a register, and the field's name is missing: REG.FIELD, e.g. " + fields;
    }
    const auto dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "'" + text + "' is not REGISTER.FIELD";
    register_ref found;
    if (std::string error = find_register(text.substr(0, dot), &found); !error.empty())
        return error;
    const std::string field = text.substr(dot + 1);
    found.field = field_in_any_case(found.reg, field);
    if (found.field == nullptr) {
        std::vector<std::string> fields;
        for (uint32_t f = 0; f < found.reg->field_count; f++)
            fields.push_back(found.reg->fields[f]->name);
        return "no field '" + field + "' in " + register_name(found) + suggestion(field, fields);
    }
    *ref = found;
    return {};
}

} // namespace tools
