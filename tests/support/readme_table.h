// A table of the README, for the tests that hold one to the table it is made of (the profile's
// keys, the commands): its rows as they stand, rows joined for a message, the table written
// afresh from its rows (the build's readme-tables target), so that a new row never wants a hand
// edit of the README, and the one test that does both.
#pragma once

#include <gtest/gtest.h>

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

// The test of one table: the README's table led by head reads as the rows (written there first
// under the readme-tables target); what, the table's name in the failure.
inline void hold_readme_table(const std::string &readme, const std::string &head, const std::vector<std::string> &wanted,
                              const std::string &what)
{
    if (writing_readme()) {
        ASSERT_TRUE(write_readme_table(readme, head, wanted)) << "cannot write " << readme;
    }
    const std::vector<std::string> rows = readme_table(readme, head);
    ASSERT_FALSE(rows.empty()) << readme << " has no table led by " << head;
    EXPECT_EQ(joined_rows(rows), joined_rows(wanted))
        << readme << "'s table of " << what << " should read (the build's readme-tables target writes it):\n"
        << joined_rows(wanted);
}

} // namespace pmd_test
