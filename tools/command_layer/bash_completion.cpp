/*
 * Builds, as one string, the bash script that completes a tool's command line. lists_of turns the
 * option rows into the names to offer, the names that take a value and the case branches for those
 * values; bash_completion pastes them into a fixed frame that sets cur and prev, switches on prev
 * and fills COMPREPLY. The words of a command are not in the script, which asks the tool for them
 * at Tab. The pieces of script made by different functions share shell variables (cur, offers,
 * after_equals), so a variable renamed in one piece must be renamed in the others.
 */
#include "bash_completion.h"

#include <algorithm>

namespace tools {
namespace {

// -s | --set; --color | --colour.
std::vector<std::string> names_of(const option_words &o)
{
    std::vector<std::string> names;
    // 0 stands for no short name. The short name goes in first, and lists_of counts on that order
    // when it reads names[0] and names[1].
    if (o.short_name != 0)
        names.push_back(std::string("-") + o.short_name);
    const std::string longs = o.long_names;
    // Splits at commas. With "color,colour" the first end is 5 and at becomes 6; the next find
    // gives npos, which min cuts to 12, and at = 13 ends the loop. An empty long_names still
    // yields one entry, "--", so the result is not empty.
    for (size_t at = 0; at <= longs.size();) {
        const size_t end = std::min(longs.find(',', at), longs.size());
        names.push_back("--" + longs.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

std::string joined(const std::vector<std::string> &words, const std::string &between)
{
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : between) + w;
    return text;
}

// What the case for an option's value does.
std::string value_case(const option_words &o, const bash_completion_spec &spec, const std::string &commands)
{
    // A text that starts with a newline is a branch of several lines; lists_of looks at that first
    // character to decide whether a space follows the ")".
    switch (o.offers) {
    case value_offer::none:
        return ";;";
    case value_offer::file:
        return "\n        compopt -o filenames 2>/dev/null\n        mapfile -t offers < <(compgen -f -- \"$cur\")\n        ;;";
    case value_offer::directory:
        return "\n        compopt -o filenames 2>/dev/null\n        mapfile -t offers < <(compgen -d -- \"$cur\")\n        ;;";
    case value_offer::words:
        // The choices land inside single quotes in the script, so they must hold no single quote
        // themselves.
        return "mapfile -t offers < <(compgen -W '" + std::string(o.choices) + "' -- \"$cur\") ;;";
    case value_offer::profile_keys:
        // The offers end in "=", and nospace keeps bash from adding a blank after it, so the value
        // can be typed straight on.
        return "\n        compopt -o nospace 2>/dev/null\n        mapfile -t offers < <(compgen -S = -W '" + spec.profile_keys +
               "' -- \"$cur\")\n        ;;";
    case value_offer::command:
        break;
    }
    // bash sees the whole command line given to the option as one word, so each offer must repeat
    // what precedes its last word: for "reg read CRT.C" the third argument is "reg read ". The
    // return is needed because the frame's last line would overwrite COMPREPLY with the empty
    // offers.
    return "\n        local so_far=${2-$cur}\n        " + commands +
           " \"${COMP_WORDS[0]}\" \"$so_far\" \"${so_far%\"${so_far##*[;[:space:]]}\"}\"\n        return\n        ;;";
}

// The options' names Tab offers (each option's first, and its long name after a short one), those
// that take a value with their aliases, and the case of each such value.
struct option_lists {
    std::vector<std::string> offered;
    std::vector<std::string> with_values;
    std::string cases;
};

option_lists lists_of(const bash_completion_spec &spec, const std::string &commands)
{
    option_lists lists;
    for (const option_words *o : spec.options) {
        if (o->help == nullptr)
            continue;
        const std::vector<std::string> names = names_of(*o);
        lists.offered.push_back(names[0]);
        if (names.size() > 1 && o->short_name != 0)
            lists.offered.push_back(names[1]);
        if (o->value == nullptr)
            continue;
        // Aliases that are not offered go in as well, since the user may type them and their value
        // must still be recognised.
        lists.with_values.insert(lists.with_values.end(), names.begin(), names.end());
        // The command option's value is a line of commands.
        option_words words = *o;
        // The copy leaves the tool's own row unchanged. The whole of long_names is compared, so a
        // row reading "command,cmd" would not match.
        if (std::string(o->long_names) == "command")
            words.offers = value_offer::command;
        const std::string action = value_case(words, spec, commands);
        lists.cases += "    " + joined(names, " | ") + ")" + (action[0] == '\n' ? "" : " ") + action + "\n";
    }
    return lists;
}

// What a word that is no option's value gets: the options, for a word that starts as one; and
// where the words after the options are a command, the command's words.
std::string other_words(const bash_completion_spec &spec, const option_lists &lists, const std::string &commands)
{
    const std::string options = "mapfile -t offers < <(compgen -W '" + joined(lists.offered, " ") + "' -- \"$cur\")\n";
    // Options are offered for an empty word or one starting with "-", but not after an "=". With
    // command_after_options an empty word gets commands instead.
    if (!spec.command_after_options)
        return "        # " + spec.tool + " takes no words besides its options but as -c does.\n"
               "        [[ -n $after_equals || (-n $cur && $cur != -*) ]] ||\n"
               "            " + options;
    // The loop steps over an option's value by an extra i++. For "tool -s x reg re", i goes 1, 3
    // and stops at reg, and "reg re" is passed on. The prefix is empty because bash replaces just
    // the last word here. At least one option must take a value, or the first case pattern would
    // be blank.
    return "        # The first word that is no option starts a command; the words after it are its own.\n"
           "        local i\n"
           "        for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "            case ${COMP_WORDS[i]} in\n"
           "            " + joined(lists.with_values, " | ") + ") ((i++)) ;;\n"
           "            -*) ;;\n"
           "            *)\n"
           "                " + commands + " \"${COMP_WORDS[0]}\" \"${COMP_WORDS[*]:i:COMP_CWORD-i+1}\" ''\n"
           "                return\n"
           "                ;;\n"
           "            esac\n"
           "        done\n"
           "        if [[ -n $after_equals || $cur != -* ]]; then\n"
           "            [[ -n $after_equals ]] || " + commands + " \"${COMP_WORDS[0]}\" \"$cur\" ''\n"
           "            return\n"
           "        fi\n"
           "        " + options;
}

// The function that asks the tool what the last word of a command may become.
std::string commands_function(const std::string &commands)
{
    // The loop reads from a process substitution, not a pipe: a pipe would run it in a subshell
    // and the entries added to COMPREPLY would be lost.
    return commands + "()\n"
           "{\n"
           "    # $1: the tool as typed; $2: the command so far; $3: what goes before each offer, as bash\n"
           "    # replaces the whole word being completed. The tool has matched the offers to the last word\n"
           "    # already, register names in any case.\n"
           "    local tool=${1/#\\~/$HOME} offer\n"
           "    COMPREPLY=()\n"
           "    while IFS= read -r offer; do\n"
           "        COMPREPLY+=(\"$3$offer\")\n"
           "    done < <(\"$tool\" --complete-command \"$2\" 2>/dev/null)\n"
           "}\n";
}

} // namespace

std::string bash_completion(const bash_completion_spec &spec)
{
    std::string function = "_" + spec.tool;
    // A tool named a-b gets the functions _a_b and _a_b_commands, while the complete line keeps
    // the name a-b.
    std::replace(function.begin(), function.end(), '-', '_');
    const std::string commands = function + "_commands";
    const option_lists lists = lists_of(spec, commands);
    // The option branches must stand before the "*)" branch, as case takes the first match. For
    // "--log=off" cur is off and prev is "=", so prev is moved back to --log; for "--log=" cur is
    // the "=" itself and is emptied.
    return "# bash completion for " + spec.tool + ", made by `" + spec.tool + " --bash-completion` when " + spec.tool +
           " is built: its\n"
           "# options and their values from its own table of options, and the words of a command, which\n"
           "# " + spec.tool + " itself says (--complete-command), as its shell's Tab does. Plain bash, so it needs no\n"
           "# helper package.\n"
           "\n" +
           commands_function(commands) +
           "\n" +
           function + "()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]:-} after_equals=\n"
           "    # bash splits --log=off at the '=': the value's option is then the word before it.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur= after_equals=1\n"
           "    elif [[ $prev == = ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD - 2]} after_equals=1\n"
           "    fi\n"
           "    local offers=()\n"
           "    case $prev in\n" +
           lists.cases +
           "    *)\n" +
           other_words(spec, lists, commands) +
           "        ;;\n"
           "    esac\n"
           "    COMPREPLY=(\"${offers[@]}\")\n"
           "}\n"
           "complete -F " + function + " " + spec.tool + "\n";
}

} // namespace tools
