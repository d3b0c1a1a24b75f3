/*
 * Keeps the driver module and the open descriptors of one session, and carries out insmod, rmmod,
 * open and close on them. A single state object holds the setup, the descriptor list and the
 * device the commands use; after the list changes, use_last() points that device at the newest
 * descriptor. session_configure has to come before insmod, which reads the module and hooks from
 * the setup. Each command tests its words first and returns there when the context asks only for a
 * check, so a check loads, opens and closes nothing.
 */
#include "session_commands.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "bus_report.h"
#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "host/chrdev.h"
#include "host/file_table.h"
#include "host/transport.h"
#include "simulated_device.h"
#include "tools/command_layer/command_result.h"
#include "tools/command_layer/json_output.h"
#include "tools/command_layer/output.h"
#include "user_input/number_text.h"

namespace pmd_board {

using namespace tools;
namespace {

// The order of fds matters: its back is the descriptor in use, and close without a number takes
// that one. dev holds a copy of it, not a reference into the list.
struct session_state {
    session_setup setup;
    std::vector<device_descriptor> fds; // open descriptors of laser_dev, in the order they were opened
    simulated_device dev;               // the commands' device: the descriptor opened last
};

session_state &state()
{
    // Built at the first call and kept until the program ends, so the pointer that use_last() puts
    // into the context stays valid between commands.
    static session_state s;
    return s;
}

// Has to follow each change to fds, or dev would go on naming a closed descriptor. With none open,
// dev gets the default descriptor with fd -1, and the context still has a device, whose
// unavailable() can say why.
void use_last(command_context &ctx)
{
    state().dev.used = state().fds.empty() ? device_descriptor{} : state().fds.back();
    ctx.dev = &state().dev;
}

std::string device_name(unsigned minor)
{
    return std::string(PMD_DEV_NAME) + " " + std::to_string(PMD_DEV_MAJOR) + ":" + std::to_string(minor);
}

// How open MINOR's third word opens it, as open(2)'s O_RDONLY, O_WRONLY and O_RDWR.
const struct {
    const char *word;
    fmode_t mode;
} open_modes[] = {{"ro", FMODE_READ}, {"wo", FMODE_WRITE}, {"rw", FMODE_READ | FMODE_WRITE}};

// A new descriptor of the minor, printed (with its mode, where it is not opened for both) and
// made the one the commands use.
int open_minor(command_context &ctx, unsigned minor, fmode_t mode)
{
    // A failed open returns its negative result before the list, the device in use or the record
    // is touched.
    const int fd = host::chrdev_open(PMD_DEV_MAJOR, minor, mode);
    if (fd < 0)
        return fd;
    state().fds.push_back({fd, minor, mode});
    use_last(ctx);
    json_set("fd", fd);
    json_set("minor", minor);
    json_set("mode", std::string(mode_text(mode)));
    const bool both = mode == (FMODE_READ | FMODE_WRITE);
    print_out("open: fd " + std::to_string(fd) + " on " + device_name(minor) +
              (both ? "" : std::string(", ") + mode_text(mode)) + "\n");
    return fd;
}

// Closes every descriptor, the first opened first; the first close that fails ends it.
int close_all(command_context &ctx)
{
    // A descriptor leaves the list only after its close succeeded. With 3, 4 and 5 open and 4
    // failing, 3 is gone, 4 and 5 stay listed, and 5 is in use afterwards.
    auto &fds = state().fds;
    std::vector<int> closed;
    int result = 0;
    while (!fds.empty() && result == 0) {
        const int fd = fds.front().fd;
        result = host::file_close(fd);
        if (result == 0) {
            fds.erase(fds.begin());
            closed.push_back(fd);
            print_out("close: fd " + std::to_string(fd) + "\n");
        }
    }
    use_last(ctx);
    json_set("closed", closed);
    return result;
}

// What the loader reports of the last unload or failed load: what the board took back, what the
// module left behind.
void print_loader_report(const std::string &who)
{
    // Both lists go into the record even when they are empty, while lines are printed just for
    // what they hold.
    const auto withdrawn = host::module_withdrawn();
    const auto leftovers = host::module_leftovers();
    json_set("withdrawn", withdrawn);
    json_set("leftovers", leftovers);
    for (const auto &what : withdrawn)
        print_out(who + ": took back " + what + "\n");
    for (const auto &what : leftovers)
        print_out(who + ": " PMD_MODULE_NAME " left behind: " + what + "\n");
}

void print_chrdev_table()
{
    const auto regions = host::chrdev_regions();
    // Set to an empty list first, so that the record has the key even when the loop appends
    // nothing.
    json_set("chrdevs", std::vector<std::string>{});
    for (const auto &r : regions) {
        json_append("chrdevs", {{"major", static_cast<unsigned long long>(r.major)},
                                {"baseminor", static_cast<unsigned long long>(r.baseminor)},
                                {"count", static_cast<unsigned long long>(r.count)},
                                {"name", std::string(r.name)},
                                {"foreign", static_cast<bool>(r.foreign)}});
        // The range is printed with its last minor: a baseminor of 0 and a count of 4 give 0-3.
        print_out("character device " + std::to_string(r.major) + ":" + std::to_string(r.baseminor) + "-" +
                  std::to_string(r.baseminor + r.count - 1) + " " + r.name + "\n");
    }
    if (regions.empty())
        print_out("character devices: none\n");
}

command_status no_arguments(const words &w)
{
    // The command's own name is the first word, so a size of 1 means no arguments. The list must
    // hold at least that name, as the error reads w[0].
    return w.size() == 1 ? command_status::ok : usage_error(w[0] + " takes no arguments");
}

} // namespace

void session_configure(const session_setup &setup)
{
    state().setup = setup;
}

int session_open_first(command_context &ctx)
{
    // use_last() runs whether or not this open succeeds, so the context has a device either way;
    // after a failure it is one with fd -1.
    const int fd = host::chrdev_open(PMD_DEV_MAJOR, 0);
    if (fd >= 0)
        state().fds.push_back({fd, 0, FMODE_READ | FMODE_WRITE});
    use_last(ctx);
    return fd;
}

int session_end(command_context &ctx)
{
    // Results of these closes are ignored, unlike in close_all(), so one that fails keeps neither
    // the other descriptors from being closed nor the module from being unloaded.
    for (const device_descriptor &d : state().fds)
        host::file_close(d.fd);
    state().fds.clear();
    use_last(ctx);
    return host::module_loaded() ? host::rmmod() : 0;
}

command_status cmd_insmod(command_context &ctx, const words &w)
{
    // A check ends here, before the module's state is looked at. A script with rmmod followed by
    // insmod therefore passes, although the module is still loaded while it is checked.
    if (const command_status s = no_arguments(w); s != command_status::ok || ctx.check_only)
        return s;
    if (host::module_loaded())
        return command_failed("insmod: " PMD_MODULE_NAME " is already loaded");
    const auto &setup = state().setup;
    // Taken before the load, so that bus_since() counts just the traffic from here on as the cost
    // of bring-up.
    const host::transport_stats before = host::transport_get_stats();
    const host::insmod_result loaded = host::insmod(setup.module, setup.hooks);
    json_set("loaded", loaded.loaded);
    if (loaded.init_ran) {
        const host::transport_stats traffic = bus_since(before);
        json_set("init_result", loaded.init_result);
        json_set("transfers", traffic.calls);
        json_set("bytes", traffic.bytes);
        json_set("clocks", traffic.clocks);
        print_out(bus_cost("bring-up", traffic, setup.i2c_khz));
    }
    // Two failures differ here: when init never ran, the loader's error is the reason; when it ran
    // and refused, its errno is, and the loader's report of what was taken back or left behind
    // comes first.
    if (!loaded.loaded) {
        if (!loaded.init_ran)
            return command_failed("insmod: " + loaded.error);
        print_loader_report("insmod");
        return command_failed("insmod: pmd_dev_init returned " + errno_text(loaded.init_result));
    }
    print_out("insmod: " PMD_MODULE_NAME " loaded\n");
    // Loading also opens minor 0, so the next command has a descriptor to use. If that open fails,
    // insmod fails but the module stays loaded.
    if (const int fd = open_minor(ctx, 0, FMODE_READ | FMODE_WRITE); fd < 0)
        return command_failed("insmod: cannot open " + device_name(0), fd);
    return command_status::ok;
}

command_status cmd_rmmod(command_context &ctx, const words &w)
{
    if (const command_status s = no_arguments(w); s != command_status::ok || ctx.check_only)
        return s;
    if (!host::module_loaded())
        return command_failed("rmmod: " PMD_MODULE_NAME " is not loaded");
    // Descriptors are closed before the unload. A close that fails ends the command with the
    // module still loaded and the remaining descriptors still listed.
    if (const int closed = close_all(ctx); closed != 0)
        return command_failed("rmmod: close", closed);
    if (const int result = host::rmmod(); result != 0)
        return command_failed("rmmod", result);
    print_out("rmmod: " PMD_MODULE_NAME " unloaded\n");
    print_loader_report("rmmod");
    print_chrdev_table();
    return command_status::ok;
}

command_status cmd_open(command_context &ctx, const words &w)
{
    uint64_t minor = 0;
    fmode_t mode = FMODE_READ | FMODE_WRITE;
    if (w.size() == 3) {
        const auto *m = std::find_if(std::begin(open_modes), std::end(open_modes),
                                     [&](const auto &o) { return w[2] == o.word; });
        if (m == std::end(open_modes))
            return usage_error("open MINOR [ro|wo|rw]: ro opens it read-only, wo write-only, rw both, not '" + w[2] + "'");
        mode = m->mode;
    }
    // The number of words is tested before w[1] is read, so "open" alone gets the usage text. The
    // upper bound also makes the later cast to unsigned lossless.
    if (w.size() < 2 || w.size() > 3 || !user_input::parse_unsigned(w[1], 0xFFFFF, &minor))
        return usage_error("open MINOR [ro|wo|rw]: MINOR is 0 to 0xFFFFF");
    if (ctx.check_only)
        return command_status::ok;
    const int fd = open_minor(ctx, static_cast<unsigned>(minor), mode);
    return fd < 0 ? command_failed("open: " + device_name(static_cast<unsigned>(minor)), fd) : command_status::ok;
}

command_status cmd_close(command_context &ctx, const words &w)
{
    uint64_t given = 0;
    // The limit of INT_MAX lets the number be cast to int below without changing its value.
    if (w.size() > 2 || (w.size() == 2 && !user_input::parse_unsigned(w[1], INT_MAX, &given)))
        return usage_error("close [FD]: FD is a descriptor number");
    if (ctx.check_only)
        return command_status::ok;
    auto &fds = state().fds;
    if (w.size() == 1 && fds.empty())
        return command_failed("close: no descriptor of " PMD_DEV_NAME " is open");
    // Without a number the newest descriptor is closed, so repeating close works back through them
    // in reverse order of opening.
    const int fd = w.size() == 2 ? static_cast<int>(given) : fds.back().fd;
    json_set("fd", fd);
    if (const int result = host::file_close(fd); result != 0)
        return command_failed("close " + std::to_string(fd), result);
    // A number given by the user need not be in the list; file_close() has already decided whether
    // it could be closed. Closing an older descriptor leaves the newest one in use.
    if (const auto it = std::find_if(fds.begin(), fds.end(), [fd](const auto &d) { return d.fd == fd; });
        it != fds.end())
        fds.erase(it);
    use_last(ctx);
    print_out("close: fd " + std::to_string(fd) + "\n");
    return command_status::ok;
}

} // namespace pmd_board
