// Many user programs on laser_dev at once, with the alarm coming continuously, the heartbeat timer
// driven at a high rate and the driver unloaded and loaded again meanwhile; what each user saw
// checked against what it alone did, the bus watched for requests running into each other, and
// the register file watched for a store seen half done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ioctl_bus_check.h"

namespace pmd_test {

struct stress_plan {
    int users = 6;
    int rounds = 100;        // per user, each an open, its requests and a close
    int reload_cycles = 10;  // spread over the rounds
    bool messages = true;    // set and get messages among the requests
    // Every so many rounds a user's round starts a firmware download too.
    int download_every = 8;
    // Ends the run early once both checks have reported: for a run that expects them to.
    bool stop_at_first_reports = false;
};

struct stress_outcome {
    // Only user results that contradict what that user did alone, e.g. "user 2 round 7: DRAM read
    // gave ...", the first few.
    std::vector<std::string> failures;
    // What the bus check saw, and its first interleavings.
    host::ioctl_bus_check::counts bus{};
    std::vector<std::string> interleavings;
    // A register-file value read through the driver that the file did not yet hold when read
    // right after: the store was seen half done.
    std::vector<std::string> half_done_stores;
    uint64_t requests = 0;     // ioctls the users made on an open file
    uint64_t downloads = 0;
    uint64_t rounds = 0;       // rounds served: the open succeeded
    uint64_t refused_opens = 0; // while the driver was away
    int reloads = 0;
    uint64_t alarms = 0;
    uint64_t clock_advances = 0;
    uint64_t timer_runs = 0;
    std::vector<uint32_t> last_stored; // by user, the value of its last store that succeeded
    std::vector<std::string> reload_errors;
};

// Runs the plan on a booted board whose driver is the module at module_path; the board stays
// up, and the driver loaded, when it returns.
stress_outcome run_stress(const stress_plan &plan, const std::string &module_path);

// Where user u's data lives: its REG word, IRAM and DRAM ranges, and its register-file register.
uint16_t stress_reg(int user);
uint16_t stress_iram(int user);
uint16_t stress_dram(int user);
uint16_t stress_regfile_address(int user);
uint16_t stress_regfile_offset(int user);
// The firmware image the stress board runs: long enough that a download takes many transfers.
std::vector<uint8_t> stress_firmware();

} // namespace pmd_test
