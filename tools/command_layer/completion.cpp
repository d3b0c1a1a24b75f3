#include "completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "command_help.h"
#include "command_set.h"
#include "driver_tables.h"
#include "register_names.h"
#include "request_names.h"

namespace tools {
namespace {

// What an argument's word (command.h: a row's args) says Tab offers at its place.
enum class offers { nothing, choice, client, block, reg, field, host_file, at_host_file, command };

struct argument_offer {
    offers what;
    std::string choices; // blank-separated, for offers::choice
};

argument_offer offer_of(const std::string &word)
{
    if (word == "CLIENT") {
        std::string names;
        for (const auto &n : i2c_client_names)
            names += (names.empty() ? "" : " ") + std::string(n.name);
        return {offers::choice, names};
    }
    if (word == "REG")
        return {offers::reg, {}};
    if (word == "REG.FIELD")
        return {offers::field, {}};
    if (word == "BLOCK" || word == "[BLOCK]")
        return {offers::block, {}};
    if (word == "FILE")
        return {offers::host_file, {}};
    if (word == "COMMAND...")
        return {offers::command, {}};
    if (word.rfind("@PATH", 0) == 0)
        return {offers::at_host_file, {}};
    // A choice of lower-case words: reg|fw, [ro|wo|rw].
    std::string choice = word.size() > 2 && word.front() == '[' && word.back() == ']' ? word.substr(1, word.size() - 2) : word;
    if (choice.find('|') == std::string::npos ||
        choice.find_first_not_of("abcdefghijklmnopqrstuvwxyz-|") != std::string::npos)
        return {offers::nothing, {}};
    for (char &c : choice)
        c = c == '|' ? ' ' : c;
    return {offers::choice, choice};
}

std::vector<std::string> split(const std::string &text, char by)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(by, at), text.size());
        if (end > at)
            parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Names of the register database are found in any case, so they are offered for a prefix in any.
bool starts_blind_to_case(const std::string &name, const std::string &prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

void offer_names(offers what, const std::string &prefix, std::vector<std::string> *names)
{
    auto offer = [&](const std::string &name) {
        if (starts_blind_to_case(name, prefix))
            names->push_back(name);
    };
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        const std::string block = (*b)->name;
        if (what == offers::block) {
            offer(block);
            continue;
        }
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            const std::string reg_name = block + "." + reg->name;
            offer(reg_name);
            // Fields only once their register is typed, so that a register's list stays short.
            if (what == offers::field && prefix.size() > reg_name.size() &&
                starts_blind_to_case(prefix, reg_name + ".")) {
                for (uint32_t f = 0; f < reg->field_count; f++)
                    offer(reg_name + "." + reg->fields[f]->name);
            }
        }
    }
}

// The host's files whose path starts with prefix, a directory with its '/' so that its own
// entries come next, each led by lead (the '@' of file write's @PATH).
void offer_files(const std::string &prefix, const std::string &lead, std::vector<std::string> *names)
{
    const size_t slash = prefix.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR *listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> found;
    // The 64-bit calls: on a 32-bit target a directory's offsets or a file's inode number may not
    // fit the others' fields (as under qemu-user on a 64-bit host's file system).
    for (const struct dirent64 *entry; (entry = ::readdir64(listing)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, start.size(), start) != 0 || (start.empty() && name[0] == '.'))
            continue;
        struct stat64 st {};
        const bool is_dir = ::stat64((dir + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        found.push_back(lead + dir + name + (is_dir ? "/" : ""));
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    names->insert(names->end(), found.begin(), found.end());
}

void offer_choices(const std::string &choices, const std::string &prefix, std::vector<std::string> *names)
{
    for (const std::string &word : split(choices, ' ')) {
        if (word.compare(0, prefix.size(), prefix) == 0 && std::find(names->begin(), names->end(), word) == names->end())
            names->push_back(word);
    }
}

bool prompt_only(const std::string &verb)
{
    for (const command_table &table : command_tables()) {
        for (size_t i = 0; i < table.count; i++) {
            if (row_is_of(table.first[i], verb) && table.first[i].prompt_only)
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The words of one command; under_expect for the command expect ok|failed|usage runs, which is
// offered only what expect may run.
std::vector<std::string> complete_command(const words &before, const std::string &prefix, typed_at where,
                                          bool under_expect)
{
    std::vector<std::string> names;
    if (before.empty()) {
        for (const auto &verb : command_verbs()) {
            if (verb.compare(0, prefix.size(), prefix) != 0)
                continue;
            if ((where == typed_at::command_line && prompt_only(verb)) || (under_expect && !expect_may_run(verb)))
                continue;
            names.push_back(verb);
        }
        return names;
    }
    for (const command_table &table : command_tables()) {
        for (size_t i = 0; i < table.count; i++) {
            const command_row &row = table.first[i];
            if (!row_is_of(row, before[0]))
                continue;
            // The second word: every sub the verb's rows have.
            if (row.sub != nullptr && before.size() == 1) {
                std::string subs = row.sub;
                std::replace(subs.begin(), subs.end(), '|', ' ');
                offer_choices(subs, prefix, &names);
                continue;
            }
            size_t first = 1;
            if (row.sub != nullptr) {
                const std::vector<std::string> subs = split(row.sub, '|');
                if (std::find(subs.begin(), subs.end(), before[1]) == subs.end())
                    continue;
                first = 2;
            }
            const std::vector<std::string> args = split(row.completes != nullptr ? row.completes : row.args, ' ');
            // COMMAND... is a whole command from its place on.
            size_t at = before.size() - first;
            if (!args.empty() && args.back() == "COMMAND..." && at >= args.size())
                at = args.size() - 1;
            if (at >= args.size())
                continue;
            const argument_offer offer = offer_of(args[at]);
            switch (offer.what) {
            case offers::nothing:
                break;
            case offers::choice:
                offer_choices(offer.choices, prefix, &names);
                break;
            case offers::command:
                // The command's own places, further on: expect's COMMAND..., what expect may run.
                return complete_command(words(before.begin() + static_cast<long>(first + at), before.end()), prefix,
                                        where, true);
            case offers::host_file:
                offer_files(prefix, "", &names);
                return names;
            case offers::at_host_file:
                if (!prefix.empty() && prefix[0] == '@')
                    offer_files(prefix.substr(1), "@", &names);
                return names;
            default:
                offer_names(offer.what, prefix, &names);
                return names;
            }
        }
    }
    return names;
}

} // namespace

std::vector<std::string> complete_word(const words &before, const std::string &prefix, typed_at where)
{
    return complete_command(before, prefix, where, false);
}

std::vector<std::string> complete_line(const std::string &line, typed_at where)
{
    const size_t start = line.find_last_of(';');
    const std::string command = start == std::string::npos ? line : line.substr(start + 1);
    words before;
    std::string word;
    for (const char c : command) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                before.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return complete_word(before, word, where);
}

} // namespace tools
