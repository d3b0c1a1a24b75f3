// What the loader tells the other host services about the loaded module, so that each can
// withdraw what the module handed it before the module's code goes away.
#pragma once

#include <string>

namespace host {

// True when addr lies in the loaded module's code or data.
bool module_owns(const void *addr);
// Records something the module left behind, for module_leftovers().
void module_note_leftover(const std::string &what);

// Each service drops what belongs to the module and waits for any of it still running.
void timers_withdraw_module();
void irq_withdraw_module();
void gpon_withdraw_module();
void threads_withdraw_module();
void chrdev_withdraw_module();

} // namespace host
