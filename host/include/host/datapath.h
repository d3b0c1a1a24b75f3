// The data-path stand-in: a system object whose attribute 0 the board profile sets.
#pragma once

#include <cstdint>

namespace host {

void datapath_reset(uint32_t attribute_word0);
// References taken by tolva_system_get and not yet released.
int datapath_references();
// The data path has no system object: tolva_system_get fails and leaves the handle alone.
void datapath_set_missing(bool missing);

} // namespace host
