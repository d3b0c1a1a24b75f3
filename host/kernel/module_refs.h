// References on the loaded module, held by open files of its devices.
#pragma once

struct module;

namespace host {

// False when owner is the module and it is going away; a null owner needs no reference.
bool try_module_get(struct module *owner);
void module_put(struct module *owner);

} // namespace host
