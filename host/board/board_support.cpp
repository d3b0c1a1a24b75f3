// Board parameters and GPIO, answered from the board profile.
#include <cstdio>
#include <map>
#include <mutex>

#include "board_calls.h"
#include "board_state.h"
#include "driver/platform/board_support.h"
#include "host/board.h"

namespace host {
namespace {

// Both maps are keyed by the bare GPIO number and hold just what has been set. A GPIO absent from
// direction counts as no output, and one absent from state reads as -1. The mutex guards both
// maps.
struct gpio_bank {
    std::mutex mutex;
    std::map<unsigned, int> direction;
    std::map<unsigned, int> state;
};

// The static local is built on first use, thread-safely, so callers need no set-up order.
gpio_bank &bank()
{
    static gpio_bank b;
    return b;
}

std::string hex16(uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

} // namespace

void gpio_reset()
{
    std::lock_guard lock(bank().mutex);
    bank().direction.clear();
    bank().state.clear();
}

// Writes the state whatever the direction and leaves the PMD's reset input alone, unlike
// board_set_gpio_state.
void gpio_power_on_state(unsigned gpio, int state)
{
    std::lock_guard lock(bank().mutex);
    bank().state[gpio] = state;
}

// Looks up with find, since operator[] would add an entry and turn a GPIO without a state from -1
// into 0.
int board_gpio_state(unsigned gpio)
{
    std::lock_guard lock(bank().mutex);
    auto it = bank().state.find(gpio);
    return it == bank().state.end() ? -1 : it->second;
}

} // namespace host

extern "C" int board_get_gpon_optics_type(uint16_t *type)
{
    const auto &p = host::board_current_profile();
    host::note_board_call("board_get_gpon_optics_type");
    if (p.optics_query_fails)
        return -1;
    *type = p.optics_type;
    return 0;
}

extern "C" int board_get_pmd_alarm_irq(uint16_t *irq)
{
    const auto &p = host::board_current_profile();
    if (!p.alarm_irq)
        return -1;
    *irq = *p.alarm_irq;
    return 0;
}

extern "C" int board_get_pmd_reset_gpio(uint16_t *gpio)
{
    const auto &p = host::board_current_profile();
    if (!p.reset_gpio)
        return -1;
    *gpio = *p.reset_gpio;
    return 0;
}

extern "C" int gpio_set_dir(uint8_t gpio, int dir)
{
    host::note_board_call("gpio_set_dir(" + std::to_string(gpio) + "," + std::to_string(dir) + ")");
    std::lock_guard lock(host::bank().mutex);
    host::bank().direction[gpio] = dir;
    return 0;
}

// state is logical: 1 active, 0 inactive; the upper bits of the value are the line's flags (0x8000:
// active low), which only say how that meets the pin. The PMD's reset input follows the reset line
// while the line is an output.
extern "C" int board_set_gpio_state(uint16_t gpio, int state)
{
    host::note_board_call("board_set_gpio_state(" + host::hex16(gpio) + "," + std::to_string(state) + ")");
    const unsigned number = gpio & 0xFFu;
    bool drives_reset = false;
    {
        std::lock_guard lock(host::bank().mutex);
        auto dir = host::bank().direction.find(number);
        if (dir == host::bank().direction.end() || dir->second != GPIO_DIR_OUTPUT)
            return 0;
        host::bank().state[number] = state != 0 ? 1 : 0;
        const auto &p = host::board_current_profile();
        drives_reset = p.reset_gpio && (*p.reset_gpio & 0xFFu) == number;
    }
    if (drives_reset)
        host::board_pmd_reset_line(state != 0);
    return 0;
}
