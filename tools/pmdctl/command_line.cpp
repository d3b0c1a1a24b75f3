/*
 * Turns argv into a command_line by looking each option up in one table, joined from the help and
 * version options, pmdctl's own rows and the shared ones. The matching row's function writes
 * straight into cl, so options take effect in the order given, and those before a refusal stay
 * applied. A refusal ends the reading at once, while a bad value is noted and the reading goes on,
 * so a caller has to look at both the returned text and cl.error. The help text and the
 * completion's list draw on the same rows.
 */
#include "command_line.h"

#include <cstring>

#include "driver/control/pmd_ioctl.h"

namespace pmdctl {
namespace {

// An option of pmdctl's own, or one of the shared rows.
struct option {
    const tools::option_words *words;
    void (*apply)(command_line &cl, const std::string &value);
    // Set for a shared row, whose own apply is then null; apply() below chooses between the two by
    // it.
    const tools::script_option *shared; // or null
};

struct own_option {
    tools::option_words words;
    void (*apply)(command_line &cl, const std::string &value);
};

// pmdctl's own, in --help's order.
const own_option own_options[] = {
    {{'d', "device", "PATH",
      "the control device, a character device (default\n"
      "/dev/" PMD_DEV_NAME ")",
      tools::value_offer::file},
     [](command_line &cl, const std::string &v) {
         // note() keeps the first complaint and the parsing goes on, so device can end up empty
         // with the reason in cl.error.
         if (v.empty())
             cl.note("--device needs a path, not ''");
         cl.device = v;
     }},
    {{0, "read-only", nullptr,
      "open it for reading only (the driver refuses the writing\n"
      "commands on such a descriptor)"},
     [](command_line &cl, const std::string &) { cl.read_only = true; }},
    // For the bash completion: not in --help, which is for people.
    {{0, "complete-command", "TEXT"},
     [](command_line &cl, const std::string &v) {
         cl.completing = true;
         cl.complete_text = v;
     }},
    {{0, "bash-completion"}, [](command_line &cl, const std::string &) { cl.bash_completion = true; }},
};

std::vector<option> options()
{
    std::vector<option> all = {
        {&tools::help_option(), [](command_line &cl, const std::string &) { cl.help = true; }, nullptr},
        {&tools::version_option(), [](command_line &cl, const std::string &) { cl.version = true; }, nullptr},
    };
    for (const own_option &o : own_options)
        all.push_back({&o.words, o.apply, nullptr});
    const tools::script_option_table shared = tools::script_options();
    for (size_t i = 0; i < shared.count; i++)
        all.push_back({&shared.first[i].words, nullptr, &shared.first[i]});
    return all;
}

// Matches a whole entry of the comma-separated list, so a shortened name finds nothing. With
// "ab,cde" the entries are [0, 2) and [3, 6); then at is 7, past the size of 6, and the loop ends.
bool has_long_name(const option &o, const std::string &name)
{
    const std::string longs = o.words->long_names;
    for (size_t at = 0; at <= longs.size();) {
        const size_t end = std::min(longs.find(',', at), longs.size());
        if (longs.compare(at, end - at, name) == 0 && end - at == name.size())
            return true;
        at = end + 1;
    }
    return false;
}

// "-c", or "--color" for an option with no short name.
std::string name_of(const option &o)
{
    const std::string longs = o.words->long_names;
    return o.words->short_name != 0 ? std::string("-") + o.words->short_name : "--" + longs.substr(0, longs.find(','));
}

void apply(const option &o, command_line &cl, const std::string &value)
{
    if (o.shared != nullptr)
        o.shared->apply(cl, value);
    else
        o.apply(cl, value);
}

} // namespace

std::vector<const tools::option_words *> pmdctl_options()
{
    std::vector<const tools::option_words *> all = tools::shared_options();
    for (const own_option &o : own_options)
        all.push_back(&o.words);
    return all;
}

std::string options_help_text()
{
    std::vector<const tools::option_words *> own;
    for (const own_option &o : own_options)
        own.push_back(&o.words);
    return tools::options_help(own) + tools::script_options_help() + tools::closing_options_help();
}

std::string parse_command_line(int argc, char **argv, command_line &cl)
{
    // Set before the options are read, so that --device replaces it.
    cl.device = "/dev/" PMD_DEV_NAME;
    const std::vector<option> all = options();
    int i = 1;
    for (; i < argc; i++) {
        const std::string word = argv[i];
        if (word == "--") {
            i++;
            break;
        }
        // An empty word or a lone "-" starts the command too.
        if (word.size() < 2 || word[0] != '-')
            break; // the command's first word
        if (word[1] == '-') {
            const size_t equals = word.find('=');
            // For "--device=/x" equals is 8, so the 6 characters from index 2 give "device".
            const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const option *found = nullptr;
            for (const option &o : all)
                found = found == nullptr && has_long_name(o, name) ? &o : found;
            if (found == nullptr)
                return "unknown option --" + name;
            if (!(found->words->value != nullptr)) {
                if (equals != std::string::npos)
                    return "option --" + name + " takes no value";
                apply(*found, cl, {});
            } else if (equals != std::string::npos) {
                apply(*found, cl, word.substr(equals + 1));
            } else if (i + 1 < argc) {
                // The next word is taken as it stands, even "--" or one that looks like an option.
                apply(*found, cl, argv[++i]);
            } else {
                return "option " + name_of(*found) + " needs a value";
            }
            continue;
        }
        // Short options, flags run together; one that takes a value takes the rest of the word,
        // or the next word.
        for (size_t at = 1; at < word.size(); at++) {
            const option *found = nullptr;
            // A row without a short name holds 0 there, which no character of an argv word can
            // equal.
            for (const option &o : all)
                found = found == nullptr && o.words->short_name == word[at] ? &o : found;
            if (found == nullptr)
                return "unknown option -" + std::string(1, word[at]);
            if (!(found->words->value != nullptr)) {
                apply(*found, cl, {});
                continue;
            }
            // The rest of the word is the value unchanged: "-d=x" gives "=x", with the equals
            // sign.
            if (at + 1 < word.size())
                apply(*found, cl, word.substr(at + 1));
            else if (i + 1 < argc)
                apply(*found, cl, argv[++i]);
            else
                return "option " + name_of(*found) + " needs a value";
            // The value has used up the word; going on would read its characters as options.
            break;
        }
    }
    // Here i is at the command's first word, just past "--", or at argc, which leaves rest empty.
    cl.rest.assign(argv + i, argv + argc);
    return {};
}

} // namespace pmdctl
