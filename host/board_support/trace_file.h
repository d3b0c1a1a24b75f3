// A trace written a line at a time, each line flushed as it is written so that the file stays
// whole up to the last call however the run ends, and which remembers whether any write, or the
// close, failed. Not locked: its owner serialises the calls.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class trace_file {
public:
    trace_file() = default;
    trace_file(const trace_file &) = delete;
    trace_file &operator=(const trace_file &) = delete;
    ~trace_file() { close(); }

    // Closes the file open now, then opens path afresh; an empty path opens nothing. False when
    // the file cannot be opened.
    bool open(const std::string &path)
    {
        close();
        failed_ = false;
        if (path.empty())
            return true;
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }
    void close()
    {
        if (file_ != nullptr && std::fclose(file_) != 0)
            failed_ = true;
        file_ = nullptr;
    }
    bool is_open() const { return file_ != nullptr; }
    // False once a line could not be written, or the file not closed, since the last open.
    bool ok() const { return !failed_; }
    void write_line(const std::string &line)
    {
        if (file_ == nullptr)
            return;
        if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0)
            failed_ = true;
    }

private:
    FILE *file_ = nullptr;
    bool failed_ = false;
};

} // namespace host
