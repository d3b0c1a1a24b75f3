// The kernel services that the loader withdraws from a module itself, being of its own layer;
// other services register with it (host/module_loader.h).
#pragma once

namespace host {

// Each drops what belongs to the module and waits for any of it still running.
void timers_withdraw_module();
void threads_withdraw_module();
void chrdev_withdraw_module();

} // namespace host
