// A table of the README, for the tests that hold one to the table it is made of (the profile's
// keys, the commands): its rows as they stand, rows joined for a message, and the table written
// afresh from its rows (the build's readme-tables target), so that a new row never wants a hand
// edit of the README.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pmd_test {

// Set (PMD_WRITE_README=1) by the build's readme-tables target: the tests write their tables into
// the README rather than only hold it to them.
inline bool writing_readme()
{
    return std::getenv("PMD_WRITE_README") != nullptr;
}

// The README's table that starts with the line head, up to its first line that is not a row;
// none when it has no such table.
inline std::vector<std::string> readme_table(const std::string &readme, const std::string &head)
{
    std::ifstream in(readme);
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (rows.empty() && line != head)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        rows.push_back(line);
    }
    return rows;
}

inline std::string joined_rows(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += row + "\n";
    return text;
}

// The README's table that starts with the line head replaced by rows, the file renamed into place
// whole; false when it has no such table or cannot be written.
inline bool write_readme_table(const std::string &readme, const std::string &head, const std::vector<std::string> &rows)
{
    std::ifstream in(readme);
    std::string text;
    bool found = false;
    bool in_table = false;
    for (std::string line; std::getline(in, line);) {
        if (!found && line == head) {
            found = in_table = true;
            text += joined_rows(rows);
            continue;
        }
        if (in_table && !line.empty() && line[0] == '|')
            continue;
        in_table = false;
        text += line + "\n";
    }
    if (!found || in.bad())
        return false;
    const std::string written = readme + ".new";
    {
        std::ofstream out(written, std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(written.c_str(), readme.c_str()) == 0;
}

} // namespace pmd_test
