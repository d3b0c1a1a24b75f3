#include "completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "driver_tables.h"
#include "register_names.h"

namespace tools {
namespace {

// What a command takes at a place: a fixed list, or names of the register database.
enum class takes { none, list, block, reg, field, command, file, at_file };

struct place {
    const char *verb;
    unsigned index;  // of the word, the verb being 0
    const char *sub; // the word at 1 it needs, or null for any
    takes what;
    const char *list; // blank-separated, for takes::list
};

const place places[] = {
    {"i2c", 1, nullptr, takes::list, "read write"},
    {"i2c", 2, nullptr, takes::list, "reg iram dram"},
    {"optics", 1, nullptr, takes::list, "rx-power tx-power laser-temp init-tx init-rx init-params"},
    {"file", 1, nullptr, takes::list, "read write"},
    {"file", 2, nullptr, takes::list, "reg fw"},
    {"regfile", 1, nullptr, takes::list, "read write"},
    {"regfile", 2, nullptr, takes::reg, nullptr},
    {"msg", 1, nullptr, takes::list, "get set"},
    {"reg", 1, nullptr, takes::list, "read write field dump"},
    {"reg", 2, "read", takes::reg, nullptr},
    {"reg", 2, "write", takes::reg, nullptr},
    {"reg", 2, "field", takes::field, nullptr},
    {"reg", 2, "dump", takes::block, nullptr},
    {"log", 1, nullptr, takes::list, "debug error off"},
    {"open", 2, nullptr, takes::list, "ro wo rw"},
    {"mem", 1, nullptr, takes::list, "read write rec"},
    {"dmesg", 1, nullptr, takes::list, "--raw"},
    {"file", 3, "write", takes::at_file, nullptr},
    {"source", 1, nullptr, takes::file, nullptr},
    {"expect", 1, nullptr, takes::list, "reg field msg ok failed usage"},
    {"expect", 2, "reg", takes::reg, nullptr},
    {"expect", 2, "field", takes::field, nullptr},
    {"expect", 2, "ok", takes::command, nullptr},
    {"expect", 2, "failed", takes::command, nullptr},
    {"expect", 2, "usage", takes::command, nullptr},
};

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

void offer_names(takes what, const std::string &prefix, std::vector<std::string> *names)
{
    auto offer = [&](const std::string &name) {
        if (starts_blind_to_case(name, prefix))
            names->push_back(name);
    };
    for (const ru_block_rec *const *b = register_database(); b != nullptr && *b != nullptr; b++) {
        const std::string block = (*b)->name;
        if (what == takes::block) {
            offer(block);
            continue;
        }
        for (uint32_t r = 0; r < (*b)->reg_count; r++) {
            const ru_reg_rec *reg = (*b)->regs[r];
            const std::string reg_name = block + "." + reg->name;
            offer(reg_name);
            // Fields only once their register is typed, so that a register's list stays short.
            if (what == takes::field && prefix.size() > reg_name.size() &&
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

} // namespace

std::vector<std::string> complete_word(const words &before, const std::string &prefix)
{
    std::vector<std::string> names;
    if (before.empty()) {
        for (const auto &verb : command_verbs()) {
            if (verb.compare(0, prefix.size(), prefix) == 0)
                names.push_back(verb);
        }
        return names;
    }
    for (const place &p : places) {
        if (before[0] != p.verb || before.size() != p.index || (p.sub != nullptr && before[1] != p.sub))
            continue;
        if (p.what == takes::command)
            return complete_word(words(before.begin() + 2, before.end()), prefix);
        if (p.what == takes::file) {
            offer_files(prefix, "", &names);
            return names;
        }
        if (p.what == takes::at_file) {
            if (!prefix.empty() && prefix[0] == '@')
                offer_files(prefix.substr(1), "@", &names);
            return names;
        }
        if (p.what != takes::list) {
            offer_names(p.what, prefix, &names);
            return names;
        }
        std::string list = p.list;
        for (size_t at = 0; at < list.size();) {
            const size_t end = std::min(list.find(' ', at), list.size());
            const std::string word = list.substr(at, end - at);
            if (word.compare(0, prefix.size(), prefix) == 0)
                names.push_back(word);
            at = end + 1;
        }
        return names;
    }
    // expect ok|failed|usage COMMAND...: the command's own places, further on.
    if (before[0] == "expect" && before.size() > 2 && (before[1] == "ok" || before[1] == "failed" || before[1] == "usage"))
        return complete_word(words(before.begin() + 2, before.end()), prefix);
    return names;
}

std::vector<std::string> complete_line(const std::string &line)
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
    return complete_word(before, word);
}

} // namespace tools
