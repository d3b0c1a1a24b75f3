// The kernel services that the loader withdraws from a module itself, being of its own layer;
// other services register with it (host/module_loader.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Each drops what belongs to the module and waits for any of it still running.
void timers_withdraw_module();
void threads_withdraw_module();
void chrdev_withdraw_module();

// Files and paths are the module's when it got them after the mark taken at its load: the
// withdraw closes those still open and puts those still held, and says how many there were,
// e.g. "2 files left open", for module_leftovers().
uint64_t kfiles_mark();
std::vector<std::string> kfiles_withdraw_since(uint64_t mark);

} // namespace host
