// The README's table of board profile keys says what the keys' own table says, row for row, so
// that the table a user reads is never a copy that fell behind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/board_profile.h"

namespace {

const char table_head[] = "| key | default | sets | kernel board | what it makes the board do |";

std::vector<std::string> wanted_rows()
{
    std::vector<std::string> rows = {table_head, "|---|---|---|---|---|"};
    for (const host::board_profile_key_info &key : host::board_profile_keys())
        rows.push_back(std::string("| `") + key.name + "` | " + key.shown + " | " + key.sets + " | " +
                       (key.kernel ? "yes" : "") + " | " + key.help + " |");
    return rows;
}

// The table that starts with table_head, up to its first line that is not a row.
std::vector<std::string> readme_rows()
{
    std::ifstream in(PMD_SOURCE_DIR "/README.md");
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (rows.empty() && line != table_head)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        rows.push_back(line);
    }
    return rows;
}

std::string joined(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += row + "\n";
    return text;
}

TEST(BoardProfileReadme, TheKeysTableIsTheProfilesOwn)
{
    const std::vector<std::string> readme = readme_rows();
    ASSERT_FALSE(readme.empty()) << "README.md has no table led by " << table_head;
    EXPECT_EQ(joined(readme), joined(wanted_rows())) << "README.md's table of profile keys should read:\n"
                                                     << joined(wanted_rows());
}

} // namespace
