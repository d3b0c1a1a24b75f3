// msg: a message with the PMD's firmware, one ioctl on laser_dev.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"

namespace tools {

command_status cmd_msg(command_context &ctx, const words &w);
// The driver's messages with their lengths: "get 0 of 8 words, set 128 of 8 words and set 129 of
// 1 word", from its own table; and the line help msg adds.
std::string driver_messages();
std::string driver_messages_help();
// A get message's data words, as msg get fetches them.
command_status get_message_words(command_context &ctx, uint16_t id, std::vector<uint16_t> *words_out);

} // namespace tools
