// ^C on a terminal, from its signal handler (async-signal-safe): the running command stops before
// its next request, and what else was asked with it does not run.
#pragma once

namespace tools {

void interrupt_request();
bool interrupt_pending();
void interrupt_clear();

} // namespace tools
