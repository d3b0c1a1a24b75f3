// How a command that takes more than a moment is getting on: one line on standard error, on a
// terminal only, first shown half a second after the command began and rewritten in place at
// most ten times a second, cleared when the command ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tools {

class progress_line {
public:
    progress_line();
    ~progress_line();
    progress_line(const progress_line &) = delete;
    progress_line &operator=(const progress_line &) = delete;

    // The line as it stands now ("i2c read: 1200 of 65536 bytes"); shown when it is time to.
    void show(const std::string &text);

private:
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

// For a command that waits in one request: a thread shows what text() says, every tenth of a
// second, until the object goes.
class progress_ticker {
public:
    explicit progress_ticker(std::function<std::string()> text);
    ~progress_ticker();
    progress_ticker(const progress_ticker &) = delete;
    progress_ticker &operator=(const progress_ticker &) = delete;

private:
    std::function<std::string()> text_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
    progress_line line_;
};

} // namespace tools
