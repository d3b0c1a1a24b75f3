#include "command_line.h"

#include <cstring>

#include "driver/control/pmd_ioctl.h"

namespace pmdctl {
namespace {

// An option of pmdctl's own, or one of the shared rows.
struct option {
    char short_name;
    std::string long_names; // ',' between aliases
    bool takes_value;
    void (*apply)(command_line &cl, const std::string &value);
    const tools::script_option *shared; // or null
};

std::vector<option> options()
{
    std::vector<option> all = {
        {'h', "help", false, [](command_line &cl, const std::string &) { cl.help = true; }, nullptr},
        {'V', "version", false, [](command_line &cl, const std::string &) { cl.version = true; }, nullptr},
        {'d', "device", true,
         [](command_line &cl, const std::string &v) {
             if (v.empty())
                 cl.note("--device needs a path, not ''");
             cl.device = v;
         },
         nullptr},
        {0, "read-only", false, [](command_line &cl, const std::string &) { cl.read_only = true; }, nullptr},
    };
    const tools::script_option_table shared = tools::script_options();
    for (size_t i = 0; i < shared.count; i++)
        all.push_back({shared.first[i].short_name, shared.first[i].long_name, shared.first[i].takes_value, nullptr,
                       &shared.first[i]});
    return all;
}

bool has_long_name(const option &o, const std::string &name)
{
    for (size_t at = 0; at <= o.long_names.size();) {
        const size_t end = std::min(o.long_names.find(',', at), o.long_names.size());
        if (o.long_names.compare(at, end - at, name) == 0 && end - at == name.size())
            return true;
        at = end + 1;
    }
    return false;
}

// "-c", or "--color" for an option with no short name.
std::string name_of(const option &o)
{
    return o.short_name != 0 ? std::string("-") + o.short_name : "--" + o.long_names.substr(0, o.long_names.find(','));
}

void apply(const option &o, command_line &cl, const std::string &value)
{
    if (o.shared != nullptr)
        o.shared->apply(cl, value);
    else
        o.apply(cl, value);
}

} // namespace

std::string parse_command_line(int argc, char **argv, command_line &cl)
{
    cl.device = "/dev/" PMD_DEV_NAME;
    const std::vector<option> all = options();
    int i = 1;
    for (; i < argc; i++) {
        const std::string word = argv[i];
        if (word == "--") {
            i++;
            break;
        }
        if (word.size() < 2 || word[0] != '-')
            break; // the command's first word
        if (word[1] == '-') {
            const size_t equals = word.find('=');
            const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const option *found = nullptr;
            for (const option &o : all)
                found = found == nullptr && has_long_name(o, name) ? &o : found;
            if (found == nullptr)
                return "unknown option --" + name;
            if (!found->takes_value) {
                if (equals != std::string::npos)
                    return "option --" + name + " takes no value";
                apply(*found, cl, {});
            } else if (equals != std::string::npos) {
                apply(*found, cl, word.substr(equals + 1));
            } else if (i + 1 < argc) {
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
            for (const option &o : all)
                found = found == nullptr && o.short_name == word[at] ? &o : found;
            if (found == nullptr)
                return "unknown option -" + std::string(1, word[at]);
            if (!found->takes_value) {
                apply(*found, cl, {});
                continue;
            }
            if (at + 1 < word.size())
                apply(*found, cl, word.substr(at + 1));
            else if (i + 1 < argc)
                apply(*found, cl, argv[++i]);
            else
                return "option " + name_of(*found) + " needs a value";
            break;
        }
    }
    cl.rest.assign(argv + i, argv + argc);
    return {};
}

} // namespace pmdctl
