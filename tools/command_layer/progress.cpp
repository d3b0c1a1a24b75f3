/*
 * Keeps one status line on standard error, rewritten in place. progress_line decides when a text
 * is due; progress_ticker calls it from its own thread while the command is blocked elsewhere.
 */
#include "progress.h"

#include <unistd.h>

#include "output.h"

namespace tools {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds first_after{500};
constexpr milliseconds between{100};

} // namespace

progress_line::progress_line()
    : terminal_(isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()), last_(start_)
{
}

progress_line::~progress_line()
{
    if (shown_)
        print_err("\r\033[K");
}

void progress_line::show(const std::string &text)
{
    if (!terminal_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < first_after || (shown_ && now - last_ < between))
        return;
    last_ = now;
    shown_ = true;
    print_err("\r\033[K" + text);
}

progress_ticker::progress_ticker(std::function<std::string()> text) : text_(std::move(text))
{
    if (isatty(STDERR_FILENO) != 0)
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> held(lock_);
            while (!done_) {
                // The lock is dropped while text_ runs and the line is written, so the destructor
                // need not wait for them to set done_.
                held.unlock();
                line_.show(text_());
                held.lock();
                wake_.wait_for(held, between, [this] { return done_; });
            }
        });
}

progress_ticker::~progress_ticker()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        done_ = true;
    }
    // Wakes the thread at once instead of after the rest of its 100 ms wait.
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

} // namespace tools
