// The record of every file call and the fault hooks that count them.
#include "file_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>

namespace host {
namespace {

// Sizes every table indexed by operation, which holds only while put is the last enumerator.
constexpr size_t op_count = static_cast<size_t>(file_op::put) + 1;

// The number of the call to fail, in the operation's own count. Counts start at 1, so 0 matches no
// call.
struct fault {
    uint64_t at = 0;
    int error = 0;
};

struct shortening {
    uint64_t at = 0;
    bool by = false; // `amount` fewer than asked, else at most `amount`
    size_t amount = 0;
};

struct records {
    std::mutex mutex;
    uint64_t calls[op_count] = {};
    fault faults[op_count];
    // Calls of put are left out, so they do not shift the numbers kfile_fail_call works with.
    uint64_t any_calls = 0; // calls of every operation but put, for the fault counted over them all
    fault any_fault;
    // Whether every call after the chosen one fails as well.
    bool any_onward = false;
    shortening shorts[op_count];
    std::deque<file_call> record;
    std::function<void(const file_call &)> after_call;
};

records &state()
{
    static records s;
    return s;
}

size_t index(file_op op)
{
    return static_cast<size_t>(op);
}

std::string octal(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", value);
    return text;
}

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Turns n, counted from now, into an absolute call number: after 5 reads, an n of 2 stores 7. An n
// of 0 disarms the hook, and a new setting replaces the operation's earlier one.
void set_shortening(file_op op, uint64_t n, bool by, size_t amount)
{
    if (op != file_op::read && op != file_op::write) {
        std::fprintf(stderr, "BUG: a short transfer hook on an operation that moves no bytes\n");
        std::abort();
    }
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.shorts[index(op)] = {n == 0 ? 0 : s.calls[index(op)] + n, by, amount};
}

} // namespace

// Counts the call and decides its fate in one locked step, so concurrent calls get different
// numbers and a fault set for one number hits one call. The caller applies the plan itself and
// then reports through note.
plan begin(file_op op, size_t count)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    const uint64_t n = ++s.calls[index(op)];
    plan p{0, count};
    if (s.faults[index(op)].at == n)
        p.error = s.faults[index(op)].error;
    if (op != file_op::put) {
        const uint64_t any = ++s.any_calls;
        // Checked after the operation's own fault, so when both match, this error wins.
        if (s.any_fault.at != 0 && (any == s.any_fault.at || (any > s.any_fault.at && s.any_onward)))
            p.error = s.any_fault.error;
    }
    const shortening &shorter = s.shorts[index(op)];
    // For a count of 10 and an amount of 4, this moves 6 with by set and 4 without. The min keeps
    // the subtraction from wrapping: an amount of 20 gives 0 with by set and 10 without.
    if (shorter.at == n)
        p.count = shorter.by ? count - std::min(count, shorter.amount) : std::min(count, shorter.amount);
    return p;
}

// Appends the call, then runs the hook on the caller's thread with the mutex released, so the hook
// may itself read the record or set faults.
void note(file_call call)
{
    auto &s = state();
    std::function<void(const file_call &)> after;
    {
        std::lock_guard lock(s.mutex);
        // Copied under the mutex, so kfile_after_call can replace the hook while this copy still
        // runs.
        after = s.after_call;
        // Copied only where the hook still needs it.
        if (after)
            s.record.push_back(call);
        else
            s.record.push_back(std::move(call));
        // Each call adds one entry, so dropping one is enough to keep the record within its limit;
        // the oldest goes first.
        if (s.record.size() > kfile_calls_kept)
            s.record.pop_front();
    }
    if (after)
        after(call);
}

void record_reset()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.record.clear();
    s.after_call = nullptr;
    for (size_t i = 0; i < op_count; i++) {
        s.calls[i] = 0;
        s.faults[i] = {};
        s.shorts[i] = {};
    }
    s.any_calls = 0;
    s.any_fault = {};
    s.any_onward = false;
}

const char *file_op_name(file_op op)
{
    // In the order of the enumerators, since the value of op is the index.
    static const char *const names[op_count] = {"open",    "read",  "write", "fsync",    "fstat",  "chmod",
                                                "chown",   "close", "lookup", "getattr", "parent",   "unlink",
                                                "rename", "put"};
    return names[index(op)];
}

// One line per call: operation, path, the arguments that matter to it, then the result. A read
// might give "read /a pos=0 count=16 -> 16".
std::string file_call::text() const
{
    std::string line = std::string(file_op_name(op)) + " " + path;
    switch (op) {
    case file_op::open:
        line += " flags=" + hex(flags) + " mode=" + octal(mode);
        break;
    case file_op::read:
    case file_op::write:
        line += " pos=" + std::to_string(pos) + " count=" + std::to_string(count);
        break;
    case file_op::fsync:
        line += " datasync=" + std::to_string(flags);
        break;
    case file_op::chmod:
        line += " mode=" + octal(mode);
        break;
    case file_op::chown:
        line += " uid=" + std::to_string(uid) + " gid=" + std::to_string(gid);
        break;
    case file_op::lookup:
        line += " flags=" + hex(flags);
        break;
    case file_op::rename:
        line += " " + new_path;
        break;
    case file_op::put:
        // Returns early because a put has no result to show.
        return line;
    case file_op::fstat:
    case file_op::close:
    case file_op::getattr:
    case file_op::parent:
    case file_op::unlink:
        break;
    }
    line += " -> " + std::to_string(result);
    // The size was filled in only if the call succeeded.
    if ((op == file_op::getattr || op == file_op::fstat) && result == 0)
        line += " size=" + std::to_string(size);
    if (op == file_op::parent && result == 0)
        line += " " + new_path;
    return line;
}

std::vector<file_call> kfile_calls()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return {s.record.begin(), s.record.end()};
}

// Visits the record in place, without a copy, under the mutex. The visitor must not call anything
// here that takes the mutex, such as kfile_calls or kfile_fail_nth.
void kfile_calls_each(const std::function<void(const file_call &)> &visit)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    for (const auto &call : s.record)
        visit(call);
}

std::vector<std::string> kfile_call_lines()
{
    std::vector<std::string> lines;
    // Works on a copy, so the text is built without holding up calls that want to be recorded.
    for (const auto &call : kfile_calls())
        lines.push_back(call.text());
    return lines;
}

// Drops the recorded calls only; counts, faults and the hook stay as they are.
void kfile_calls_clear()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.record.clear();
}

void kfile_after_call(std::function<void(const file_call &)> hook)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.after_call = std::move(hook);
}

// Fails the nth call of op from now, once. After 3 calls an n of 1 picks the 4th, and an n of 0
// disarms the fault.
void kfile_fail_nth(file_op op, uint64_t n, int error)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.faults[index(op)] = {n == 0 ? 0 : s.calls[index(op)] + n, error};
}

// As kfile_fail_nth, but counted over all operations except put. With onward set, the calls after
// the nth fail too, until the fault is replaced or the record reset.
void kfile_fail_call(uint64_t n, int error, bool onward)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.any_fault = {n == 0 ? 0 : s.any_calls + n, error};
    s.any_onward = onward;
}

void kfile_short_nth(file_op op, uint64_t n, size_t at_most)
{
    set_shortening(op, n, false, at_most);
}

void kfile_short_by_nth(file_op op, uint64_t n, size_t fewer)
{
    set_shortening(op, n, true, fewer);
}

} // namespace host
