// The record of calls the driver made into board support.
#pragma once

#include <string>

namespace host {

void note_board_call(const std::string &call);

} // namespace host
