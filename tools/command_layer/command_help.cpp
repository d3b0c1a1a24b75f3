/*
 * Turns tables of command rows into help text. forms_of folds neighbouring rows that differ only
 * in their second word into forms, form_shown and form_lines lay a form out in two columns, and
 * the public functions choose the tables and verbs and whether examples are added. A form is a
 * pair of pointers into its table, so the table must outlive it; what the public functions return
 * are copies.
 */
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
    // The first word of a line is placed without a space or a break, so a word longer than the
    // line runs over instead of leaving a blank line. At column 88 a word of 3 letters still fits
    // (88 + 1 + 3 = 92), and one of 4 wraps.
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

// A form as help shows it: its rows from first up to past, one line for all.
struct form {
    const command_row *first;
    const command_row *past;
};

// Rows that differ only in their second word are one form.
bool same_form(const command_row &a, const command_row &b)
{
    // The contents are compared, not the pointers. Alias, example, runner and more are left out,
    // so where merged rows differ in alias or more, the first row's is used.
    return std::string(a.verb) == b.verb && a.sub != nullptr && b.sub != nullptr && std::string(a.args) == b.args &&
           std::string(a.summary) == b.summary;
}

std::vector<form> forms_of(command_table table)
{
    std::vector<form> forms;
    for (size_t i = 0; i < table.count;) {
        size_t end = i + 1;
        // Rows are merged only while they are neighbours, so rows meant to share a line of help
        // must stand together in the table.
        while (end < table.count && same_form(table.first[i], table.first[end]))
            end++;
        forms.push_back({table.first + i, table.first + end});
        i = end;
    }
    return forms;
}

std::string form_shown(const form &f)
{
    const command_row &r = *f.first;
    std::string shown = r.verb;
    if (r.alias != nullptr)
        shown += std::string(", ") + r.alias;
    if (r.sub != nullptr) {
        shown += ' ';
        for (const command_row *row = f.first; row != f.past; row++)
            shown += (row == f.first ? "" : "|") + std::string(row->sub);
    }
    if (*r.args != '\0')
        shown += std::string(" ") + r.args;
    return shown;
}

std::string form_lines(const form &f, bool with_example)
{
    std::string left = "  " + form_shown(f);
    // At least one blank must separate the columns: a left part of 32 characters, its indent of
    // two included, stays on the line, and one of 33 pushes the summary to the next line.
    if (left.size() + 1 > summary_column)
        left += "\n" + std::string(summary_column, ' ');
    else
        left += std::string(summary_column - left.size(), ' ');
    std::string out = left + wrapped(f.first->summary, summary_column) + "\n";
    if (with_example) {
        // One example serves the whole form: the first that a row of it has.
        for (const command_row *row = f.first; row != f.past; row++) {
            if (row->example != nullptr) {
                out += std::string(summary_column, ' ') + "example: " + row->example + "\n";
                break;
            }
        }
    }
    return out;
}

// What a verb's rows add, after the last of them, at the summary's column.
std::string more_lines(std::string (*more)())
{
    // Without a function, or with an empty text from it, nothing is added, not even an indented
    // blank line.
    const std::string text = more == nullptr ? std::string() : more();
    return text.empty() ? text : std::string(summary_column, ' ') + wrapped(text, summary_column) + "\n";
}

} // namespace

bool row_is_of(const command_row &row, const std::string &verb)
{
    return verb == row.verb || (row.alias != nullptr && verb == row.alias);
}

std::string row_shown(const command_row &row)
{
    // One row is passed as a range of one; the past pointer is compared but not read.
    return form_shown({&row, &row + 1});
}

std::vector<help_form> help_forms(command_table table)
{
    std::vector<help_form> out;
    for (const form &f : forms_of(table)) {
        help_form h{form_shown(f), f.first->summary, {}};
        for (const command_row *row = f.first; row != f.past; row++) {
            // Rows without a request of their own add nothing, so the list can be shorter than the
            // form's rows, or empty.
            if (row->call.number != 0)
                h.requests.push_back(row->call.number);
        }
        out.push_back(h);
    }
    return out;
}

std::string forms_help(command_table table)
{
    std::string out;
    const std::vector<form> forms = forms_of(table);
    for (size_t i = 0; i < forms.size(); i++) {
        out += form_lines(forms[i], false);
        // The extra text comes once the next form has another verb. A verb's rows must therefore
        // be consecutive, or its text would appear after each run of them.
        const bool last_of_verb = i + 1 == forms.size() || std::string(forms[i + 1].first->verb) != forms[i].first->verb;
        if (last_of_verb)
            out += more_lines(forms[i].first->more);
    }
    return out;
}

std::string verb_help(const std::vector<command_table> &all, const std::string &verb)
{
    std::string out;
    std::string (*more)() = nullptr;
    for (const command_table &table : all) {
        for (const form &f : forms_of(table)) {
            if (!row_is_of(*f.first, verb))
                continue;
            out += form_lines(f, true);
            // The text is held back until every table is done, so it appears once even when the
            // verb has rows in several tables; the last one found wins.
            if (f.first->more != nullptr)
                more = f.first->more;
        }
    }
    return out + more_lines(more);
}

std::vector<std::string> verb_subs(const std::vector<command_table> &all, const std::string &verb)
{
    std::vector<std::string> subs;
    for (const command_table &table : all) {
        for (size_t i = 0; i < table.count; i++) {
            const command_row &r = table.first[i];
            if (!row_is_of(r, verb))
                continue;
            // A single row without a second word empties the answer: what follows the verb may
            // then be an argument, which can't be judged against a list.
            if (r.sub == nullptr)
                return {};
            const std::string alternatives = r.sub;
            // Splits at '|' like the rows write it: "ok|failed|usage" gives three entries.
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
