// A table of the README, for the tests that hold one to the table it is made of (the profile's
// keys, the commands): its rows as they stand, and rows joined for a message.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace pmd_test {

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

} // namespace pmd_test
