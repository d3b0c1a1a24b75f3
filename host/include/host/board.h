// The virtual board: the host's kernel services, board support, sibling modules and the PMD
// model, wired together from a board profile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/board_profile.h"

class pmd_model;

namespace host {

struct board_options {
    bool virtual_clock = true;
    std::string root;       // directory the board's files live under: the driver's "/data/pmd_reg"
                            // is root + "/data/pmd_reg"
    std::string trace_path; // I2C trace file, or empty
    std::string board_trace_path; // board trace file (host/board_trace.h), or empty
    bool keep_frame_record = true; // the PMD model keeps every frame it takes (pmd_model::accesses)
};

// Fresh state for every host subsystem, then the board powers up. Only one board at a time.
// Returns an empty string, or why the board could not start (nothing is left running then):
// among the reasons, a root that board_prepare_root cannot prepare or that is not writable.
std::string board_start(const board_profile &profile, const board_options &options = {});
// Makes root, and its etc and data directories, where they are missing. Returns an empty
// string, or what could not be made and why, e.g. "cannot create /x/etc: Permission denied".
std::string board_prepare_root(const std::string &root);
// Unloads a module still loaded, then stops the board's threads.
void board_stop();
bool board_running();
const board_profile &board_current_profile();
const board_options &board_current_options();
pmd_model &board_pmd();

// Calls the driver made into board support, in order, e.g. "ext_irq_enable(21,0)": the latest
// board_calls_kept of them, so that a long session runs in bounded memory.
constexpr size_t board_calls_kept = size_t{1} << 16;
std::vector<std::string> board_calls();
void board_calls_clear();

// The PMD raises its alarm line and the board waits until the interrupt, the GPON stack's
// callback and any interrupt they cause have all run.
void board_raise_alarm();
// Waits until no interrupt and no GPON callback is queued or running.
void board_quiesce();

// Logical state of a GPIO (1 active), or -1 when it was never driven.
int board_gpio_state(unsigned gpio);
bool pmd_in_reset();

} // namespace host
