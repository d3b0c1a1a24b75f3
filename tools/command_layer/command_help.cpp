#include "command_help.h"

namespace tools {
namespace {

constexpr size_t summary_column = 33;
constexpr size_t line_width = 92;

// Words of text laid out from the column to the line's width, each later line indented to it.
std::string wrapped(const std::string &text, size_t column)
{
    std::string out;
    size_t at = column;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (at > column && at + 1 + word.size() > line_width) {
            out += "\n" + std::string(column, ' ');
            at = column;
        } else if (at > column) {
            out += ' ';
            at++;
        }
        out += word;
        at += word.size();
        start = end + 1;
    }
    return out;
}

std::string form_lines(const command_form &f, bool with_example)
{
    std::string left = std::string("  ") + f.shown;
    if (left.size() + 1 > summary_column)
        left += "\n" + std::string(summary_column, ' ');
    else
        left += std::string(summary_column - left.size(), ' ');
    std::string out = left + wrapped(f.summary, summary_column) + "\n";
    if (with_example && f.example != nullptr)
        out += std::string(summary_column, ' ') + "example: " + f.example + "\n";
    return out;
}

bool is_of(const command_form &f, const std::string &verb)
{
    return verb == f.verb || (f.alias != nullptr && verb == f.alias);
}

} // namespace

// What a verb's forms add, after the last of them, at the summary's column.
std::string more_lines(std::string (*more)())
{
    const std::string text = more == nullptr ? std::string() : more();
    return text.empty() ? text : std::string(summary_column, ' ') + wrapped(text, summary_column) + "\n";
}

std::string forms_help(command_forms forms)
{
    std::string out;
    for (size_t i = 0; i < forms.count; i++) {
        const command_form &f = forms.first[i];
        out += form_lines(f, false);
        const bool last_of_verb = i + 1 == forms.count || std::string(forms.first[i + 1].verb) != f.verb;
        if (last_of_verb)
            out += more_lines(f.more);
    }
    return out;
}

std::string verb_help(const std::vector<command_forms> &all, const std::string &verb)
{
    std::string out;
    std::string (*more)() = nullptr;
    for (const command_forms &forms : all) {
        for (size_t i = 0; i < forms.count; i++) {
            if (!is_of(forms.first[i], verb))
                continue;
            out += form_lines(forms.first[i], true);
            if (forms.first[i].more != nullptr)
                more = forms.first[i].more;
        }
    }
    return out + more_lines(more);
}

std::vector<std::string> verb_subs(const std::vector<command_forms> &all, const std::string &verb)
{
    std::vector<std::string> subs;
    for (const command_forms &forms : all) {
        for (size_t i = 0; i < forms.count; i++) {
            const command_form &f = forms.first[i];
            if (!is_of(f, verb))
                continue;
            if (f.sub == nullptr)
                return {};
            const std::string alternatives = f.sub;
            for (size_t at = 0; at <= alternatives.size();) {
                size_t end = alternatives.find('|', at);
                if (end == std::string::npos)
                    end = alternatives.size();
                subs.push_back(alternatives.substr(at, end - at));
                at = end + 1;
            }
        }
    }
    return subs;
}

} // namespace tools
