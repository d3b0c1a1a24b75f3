// The README's table of board profile keys says what the keys' own table says, row for row, so
// that the table a user reads is never a copy that fell behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/board_profile.h"
#include "tests/support/readme_table.h"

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

TEST(BoardProfileReadme, TheKeysTableIsTheProfilesOwn)
{
    pmd_test::hold_readme_table(PMD_SOURCE_DIR "/README.md", table_head, wanted_rows(), "profile keys");
}

} // namespace
