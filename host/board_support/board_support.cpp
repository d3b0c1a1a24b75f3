// Board parameters and GPIO, answered from the board profile.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "board_calls.h"
#include "board_state.h"
#include "board_trace_line.h"
#include "driver/platform/board_support.h"
#include "host/board.h"

namespace host {
namespace {

// One mutex covers both maps. They are keyed by the bare GPIO number, without the flag bits a
// board value may carry, and a GPIO missing from a map has not been set since the last reset.
struct gpio_bank {
    std::mutex mutex;
    std::map<unsigned, int> direction;
    std::map<unsigned, int> state;
};

gpio_bank &bank()
{
    static gpio_bank b;
    return b;
}

} // namespace

void gpio_reset()
{
    std::lock_guard lock(bank().mutex);
    bank().direction.clear();
    bank().state.clear();
}

void gpio_power_on_state(unsigned gpio, int state)
{
    std::lock_guard lock(bank().mutex);
    // Needs no direction, unlike board_set_gpio_state, so an input can have a level too. The
    // number is stored as given: pass 17, not 0x8011.
    bank().state[gpio] = state;
}

int board_gpio_state(unsigned gpio)
{
    std::lock_guard lock(bank().mutex);
    auto it = bank().state.find(gpio);
    // -1 tells a GPIO that has no state yet from one that is inactive (0).
    return it == bank().state.end() ? -1 : it->second;
}

} // namespace host

namespace {

// A query's trace line: its result and, when it answered, the value stored.
int traced_query(const char *name, const char *out, const std::optional<uint16_t> &value, bool as_hex)
{
    const int result = value ? 0 : -1;
    if (host::board_trace_on()) {
        // A reset GPIO of 0x8011 gives "board_get_pmd_reset_gpio -> 0 gpio=0x8011"; a query
        // without an answer ends at "-> -1".
        std::string line = std::string(name) + " -> " + std::to_string(result);
        if (value)
            line += std::string(" ") + out + "=" + (as_hex ? host::trace_hex16(*value) : std::to_string(*value));
        host::board_trace_line(line);
    }
    return result;
}

} // namespace

extern "C" int board_get_gpon_optics_type(uint16_t *type)
{
    const auto &p = host::board_current_profile();
    host::note_board_call("board_get_gpon_optics_type");
    const std::optional<uint16_t> answer = p.optics_query_fails ? std::nullopt : std::optional<uint16_t>(p.optics_type);
    // A failed query leaves the caller's variable untouched, so only the result tells whether it
    // was written.
    if (answer)
        *type = *answer;
    return traced_query("board_get_gpon_optics_type", "type", answer, false);
}

extern "C" int board_get_pmd_alarm_irq(uint16_t *irq)
{
    const auto &p = host::board_current_profile();
    if (p.alarm_irq)
        *irq = *p.alarm_irq;
    return traced_query("board_get_pmd_alarm_irq", "irq", p.alarm_irq, false);
}

extern "C" int board_get_pmd_reset_gpio(uint16_t *gpio)
{
    const auto &p = host::board_current_profile();
    // The value goes out whole, flags included; board_set_gpio_state strips them again.
    if (p.reset_gpio)
        *gpio = *p.reset_gpio;
    return traced_query("board_get_pmd_reset_gpio", "gpio", p.reset_gpio, true);
}

extern "C" int gpio_set_dir(uint8_t gpio, int dir)
{
    host::note_board_call("gpio_set_dir(" + std::to_string(gpio) + "," + std::to_string(dir) + ")");
    {
        std::lock_guard lock(host::bank().mutex);
        host::bank().direction[gpio] = dir;
    }
    if (host::board_trace_on())
        host::board_trace_line("gpio_set_dir " + std::to_string(gpio) + " " + std::to_string(dir) + " -> 0");
    return 0;
}

// state is logical: 1 active, 0 inactive; the upper bits of the value are the line's flags (0x8000:
// active low), which only say how that meets the pin. The PMD's reset input follows the reset line
// while the line is an output.
extern "C" int board_set_gpio_state(uint16_t gpio, int state)
{
    host::note_board_call("board_set_gpio_state(" + host::trace_hex16(gpio) + "," + std::to_string(state) + ")");
    if (host::board_trace_on())
        host::board_trace_line("board_set_gpio_state " + host::trace_hex16(gpio) + " " + std::to_string(state) +
                               " -> 0");
    // The low byte is the GPIO number, the key gpio_set_dir uses: 0x8011 becomes 0x11, GPIO 17.
    const unsigned number = gpio & 0xFFu;
    bool drives_reset = false;
    {
        std::lock_guard lock(host::bank().mutex);
        auto dir = host::bank().direction.find(number);
        // A line that was never given a direction counts as not an output. The state is then
        // dropped, not kept for a later gpio_set_dir, and the caller still gets 0.
        if (dir == host::bank().direction.end() || dir->second != GPIO_DIR_OUTPUT)
            return 0;
        host::bank().state[number] = state != 0 ? 1 : 0;
        const auto &p = host::board_current_profile();
        // Both sides are compared without flags, so 0x0011 and 0x8011 name the same reset line.
        drives_reset = p.reset_gpio && (*p.reset_gpio & 0xFFu) == number;
    }
    // Called after the bank's lock is released: the mutex is not recursive, so anything reached
    // from here can still use the GPIO functions.
    if (drives_reset)
        host::board_pmd_reset_line(state != 0);
    return 0;
}
