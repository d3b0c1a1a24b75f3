// msg: a message with the PMD's firmware, one ioctl on laser_dev.
#pragma once

#include <cstdint>
#include <vector>

#include "board_commands.h"

namespace board {

command_status cmd_msg(command_context &ctx, const words &w);
// A get message's data words, as msg get fetches them.
command_status get_message_words(command_context &ctx, uint16_t id, std::vector<uint16_t> *words_out);

} // namespace board
