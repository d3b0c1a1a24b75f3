// The README's table of commands says what the command rows say (the device commands, pmd-board's
// own and every session's), a row for each line of help with the requests it makes of laser_dev,
// so that the table a user reads is never a copy that fell behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_layer/command_help.h"
#include "tools/command_layer/command_set.h"
#include "tools/command_layer/request_names.h"
#include "tools/pmd-board/board_commands.h"
#include "tests/support/readme_table.h"

namespace {

const char table_head[] = "| command | what it does | request |";

// Markdown's table cells take a '|' escaped.
std::string cell(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::vector<std::string> wanted_rows()
{
    pmd_board::use_board_commands();
    std::vector<std::string> rows = {table_head, "|---|---|---|"};
    for (const tools::command_table &table : tools::command_tables()) {
        for (const tools::help_form &form : tools::help_forms(table)) {
            std::string requests;
            for (const unsigned int number : form.requests) {
                const std::string name = std::string("`") + tools::ioctl_name(number) + "`";
                if (requests.find(name) == std::string::npos)
                    requests += (requests.empty() ? "" : ", ") + name;
            }
            rows.push_back("| `" + cell(form.shown) + "` | " + cell(form.summary) + " | " + requests + " |");
        }
    }
    return rows;
}

TEST(CommandTableReadme, TheCommandsTableIsTheRowsOwn)
{
    pmd_test::hold_readme_table(PMD_SOURCE_DIR "/README.md", table_head, wanted_rows(), "commands");
}

} // namespace
