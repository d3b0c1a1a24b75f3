// The virtual board: powers up every host service from the profile and wires the PMD model's
// pins to the board (reset from the reset GPIO, alarm to the alarm interrupt line).
#include "host/board.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "board_calls.h"
#include "board_state.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "host/alloc.h"
#include "host/board_trace.h"
#include "host/chrdev.h"
#include "host/clock.h"
#include "host/datapath.h"
#include "host/ext_irq.h"
#include "host/files.h"
#include "host/gpon_stack.h"
#include "host/kernel_log.h"
#include "host/kthread.h"
#include "host/module_loader.h"
#include "host/transport.h"
#include "host/user_space.h"
#include "model/pmd_model.h"

namespace host {
namespace {

struct board {
    bool running = false;
    board_profile profile;
    board_options options;
    std::unique_ptr<pmd_model> pmd = std::make_unique<pmd_model>();
    int alarm_wire = 0; // the PMD's alarm pin to the board's alarm interrupt line
    std::mutex calls_mutex;
    std::deque<std::string> calls;
};

board &the_board()
{
    static board b;
    return b;
}

} // namespace

void note_board_call(const std::string &call)
{
    auto &b = the_board();
    std::lock_guard lock(b.calls_mutex);
    b.calls.push_back(call);
    if (b.calls.size() > board_calls_kept)
        b.calls.pop_front();
}

std::vector<std::string> board_calls()
{
    auto &b = the_board();
    std::lock_guard lock(b.calls_mutex);
    return {b.calls.begin(), b.calls.end()};
}

void board_calls_clear()
{
    auto &b = the_board();
    std::lock_guard lock(b.calls_mutex);
    b.calls.clear();
}

void board_pmd_reset_line(bool active)
{
    the_board().pmd->set_in_reset(active);
}

namespace {

// mkdir -p: false with errno set when a directory of the path cannot be made, or is there as
// something else.
bool make_dirs(const std::string &path)
{
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string dir = path.substr(0, end);
        if (!dir.empty() && dir.back() != '/' && mkdir(dir.c_str(), 0755) != 0) {
            if (errno != EEXIST)
                return false;
            struct stat st {};
            if (stat(dir.c_str(), &st) != 0)
                return false;
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        }
        if (end == std::string::npos)
            return true;
    }
}

} // namespace

std::string board_prepare_root(const std::string &root)
{
    // The directories the driver's files live in, which a board's flash always has.
    for (const char *dir : {"/etc", "/data"}) {
        if (!make_dirs(root + dir))
            return "cannot create " + root + dir + ": " + std::strerror(errno);
    }
    return {};
}

namespace {

// A profile made in code rather than parsed may hold what the chip cannot measure: empty, or why.
std::string refused_profile(const board_profile &profile)
{
    if (profile.refclk_result > PMD_CHIP_REFCLK_RESULT_MAX)
        return "board: refclk_result=" + std::to_string(profile.refclk_result) + ": expected a number up to 127";
    return {};
}

// A root the board's files cannot live under: empty, or why (in the board's words).
std::string refused_root(const board_options &options)
{
    // An empty root would put the board's files at the host's own paths.
    if (options.root.empty())
        return "board: no root directory for the board's files";
    if (const std::string error = board_prepare_root(options.root); !error.empty())
        return "board: " + error;
    if (access(options.root.c_str(), W_OK | X_OK) != 0)
        return "board: root " + options.root + " is not writable: " + std::strerror(errno);
    return {};
}

// Every kernel service fresh, as at boot, and the sibling modules' stand-ins as the profile has
// them.
void reset_services(const board_profile &profile, const board_options &options)
{
    board_calls_clear();
    log_clear();
    log_facility_reset();
    log_facility_set_level(PMD_LOG_ID, profile.log_level);
    alloc_reset();
    kfile_reset(options.root);
    chrdev_reset();
    user_space_reset();
    gpio_reset();
    datapath_reset(profile.gpon_board_type);
    datapath_set_missing(!profile.datapath_system_object);
}

// The transport fresh, with its traces, in front of the chip: empty, or why a trace cannot be
// written.
std::string attach_transport(const board_options &options, pmd_model *pmd)
{
    transport_reset();
    if (!transport_set_trace(options.trace_path))
        return "board: cannot write the I2C trace " + options.trace_path + ": " + std::strerror(errno);
    if (!board_trace_set(options.board_trace_path)) {
        const int error = errno;
        transport_close_trace();
        return "board: cannot write the board trace " + options.board_trace_path + ": " + std::strerror(error);
    }
    transport_attach({[pmd](uint8_t client, const uint8_t *frame, size_t len) { return pmd->bus_write(client, frame, len); },
                      [pmd](uint8_t client, const uint8_t *header, uint8_t *answer, size_t len) {
                          return pmd->bus_read(client, header, answer, len);
                      }});
    return {};
}

// The chip powered on with the profile's settings, its pins wired to the board: the reset line,
// which holds it in reset until the line is driven inactive, and the alarm to its interrupt.
void power_on_chip(board &b, const board_profile &profile, const board_options &options)
{
    // The chip keeps its settings through power-on, so a board that starts again sets them all.
    b.pmd->set_settings(board_profile_chip_settings(profile));
    b.pmd->keep_record(options.keep_frame_record);
    b.pmd->power_on();
    if (profile.reset_gpio) {
        gpio_power_on_state(*profile.reset_gpio & 0xFFu, 1);
        b.pmd->set_in_reset(true);
    }
    if (profile.alarm_irq) {
        const int irq = *profile.alarm_irq;
        b.alarm_wire = b.pmd->add_alarm_listener([irq](bool asserted) { irq_set_level(irq, asserted); });
    }
}

// The faults the profile asks for, set once the services run.
void set_faults(const board_profile &profile)
{
    if (profile.alarm_irq && profile.alarm_irq_taken)
        irq_connect_foreign(*profile.alarm_irq);
    if (profile.chrdev_239_taken)
        chrdev_register_foreign(PMD_DEV_MAJOR, 0, 256, "other_dev");
    if (profile.fail_alloc)
        alloc_fail_nth(*profile.fail_alloc);
    if (profile.fail_transfer)
        transport_fail_call(*profile.fail_transfer);
    if (profile.short_transfer)
        transport_short_call(*profile.short_transfer);
    if (profile.wire_time)
        transport_set_wire_time(profile.i2c_khz);
}

} // namespace

std::string board_start(const board_profile &profile, const board_options &options)
{
    if (const std::string refused = refused_profile(profile); !refused.empty())
        return refused;
    auto &b = the_board();
    if (b.running)
        board_stop();
    if (const std::string refused = refused_root(options); !refused.empty())
        return refused;
    b.profile = profile;
    b.options = options;
    reset_services(profile, options);
    if (const std::string error = attach_transport(options, b.pmd.get()); !error.empty())
        return error;
    kthread_set_creation_fails(profile.thread_create_fails);
    kthread_set_create_hook(nullptr);
    power_on_chip(b, profile, options);
    clock_start(options.virtual_clock);
    irq_start();
    gpon_start();
    set_faults(profile);
    b.running = true;
    return {};
}

void board_stop()
{
    auto &b = the_board();
    if (!b.running)
        return;
    if (module_loaded())
        rmmod();
    gpon_stop();
    irq_stop();
    clock_stop();
    transport_close_trace();
    board_trace_close();
    log_set_mirror(nullptr);
    if (b.alarm_wire != 0)
        b.pmd->remove_alarm_listener(b.alarm_wire);
    b.alarm_wire = 0;
    b.running = false;
}

bool board_running()
{
    return the_board().running;
}

const board_profile &board_current_profile()
{
    return the_board().profile;
}

const board_options &board_current_options()
{
    return the_board().options;
}

pmd_model &board_pmd()
{
    return *the_board().pmd;
}

void board_quiesce()
{
    // An interrupt may queue a callback, whose re-enable may deliver the interrupt again.
    for (;;) {
        irq_wait_idle();
        gpon_wait_idle();
        if (irq_idle() && gpon_idle())
            return;
    }
}

void board_raise_alarm()
{
    the_board().pmd->raise_alarm();
    board_quiesce();
}

bool pmd_in_reset()
{
    return the_board().pmd->in_reset();
}

} // namespace host
