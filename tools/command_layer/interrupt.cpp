#include "interrupt.h"

#include <csignal>

namespace tools {
namespace {

volatile std::sig_atomic_t interrupted = 0;

} // namespace

void interrupt_request()
{
    interrupted = 1;
}

bool interrupt_pending()
{
    return interrupted != 0;
}

void interrupt_clear()
{
    interrupted = 0;
}

} // namespace tools
