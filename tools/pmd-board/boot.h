// The board's boot: what is checked before anything of the board is made, the firmware image
// the load downloads, and the load itself with what it tells.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/module_loader.h"
#include "reglog.h"
#include "tools/command_layer/script.h"
#include "tools/command_layer/session.h"

namespace pmd_board {

// With the driver's module in memory and its init not run, so that no frame is sent and no file
// made: the --reglog rules' registers and every command, names included, are checked. exit_ok,
// or exit_usage once what is wrong has been told. A module that cannot be opened is left for the
// load to tell.
int check_before_boot(const std::string &module, const std::vector<std::pair<std::string, reglog_rule>> &rules,
                      const std::vector<tools::script_command> &commands, const tools::session_settings &settings);

// --complete-command LINE: what the last word of the line may become, a line each on standard
// output, with the driver's tables in memory and nothing of the board made. exit_ok.
int print_completions(const std::string &module, const std::string &line);

// --firmware FILE: its bytes, or why they cannot be read ("cannot read FILE: why").
std::string read_firmware(const std::string &path, std::vector<uint8_t> *image);
// The root's firmware image replaced by these bytes (a file beside it, renamed over it); empty,
// or why not.
std::string install_firmware(const std::string &root, const std::vector<uint8_t> &image);

// The load at boot, with its bus cost on standard error and, when it fails, why: the errno by
// name, the files and the driver's lines (report_since), on standard error and, under --json,
// in a record of its own. True when the driver loaded.
bool boot_load(const std::string &module, const host::insmod_hooks &hooks, unsigned i2c_khz);

} // namespace pmd_board
