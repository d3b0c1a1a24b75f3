// References on the loaded module, held by open files of its devices.
#pragma once

struct module;

namespace host {

// False when owner is the module and it is going away, or still in its init: a module's devices
// open only once its init has returned 0, so that no file of a load that fails later can be open
// while the load is undone. A null owner needs no reference.
bool try_module_get(struct module *owner);
void module_put(struct module *owner);

} // namespace host
