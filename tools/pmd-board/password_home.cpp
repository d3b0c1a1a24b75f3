/*
 * Reads the home of the real user ID, copied out of getpwuid's static storage.
 */
#include "password_home.h"

#include <pwd.h>
#include <unistd.h>

namespace pmd_board {

std::string password_database_home()
{
    const struct passwd *pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? std::string(pw->pw_dir) : std::string();
}

} // namespace pmd_board
