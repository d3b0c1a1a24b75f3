#include "state_dir.h"

#include "output.h"

#include <unistd.h>

#include <cstdlib>

namespace tools {
namespace {

std::string (*home_lookup)() = nullptr;

} // namespace

void state_dir_set_home_lookup(std::string (*lookup)())
{
    home_lookup = lookup;
}

std::string state_dir(std::string *error)
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state != '\0')
        return std::string(state) + "/" + program_name();
    const char *home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::string(home) + "/.local/state/" + program_name();
    // Without HOME a fallback such as /tmp would be one directory for every user of the machine.
    if (const std::string looked_up = home_lookup != nullptr ? home_lookup() : std::string(); !looked_up.empty())
        return looked_up + "/.local/state/" + program_name();
    if (error != nullptr)
        *error = "neither XDG_STATE_HOME nor HOME is set and user " + std::to_string(getuid()) +
                 " has no home directory, so the board has no state directory of its own (--root DIR gives one)";
    return {};
}

} // namespace tools
