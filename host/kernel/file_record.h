// The call record of the kernel's file operations and their fault hooks, for the operations in
// files.cpp: each call asks begin() what its faults make of it, and hands note() the call as it
// returned.
#pragma once

#include <cstddef>

#include "host/files.h"

namespace host {

// What the fault hooks make of a call: fail it with -error, or move `count` bytes.
struct plan {
    int error = 0;
    size_t count = 0;
};

plan begin(file_op op, size_t count = 0);
void note(file_call call);
// The record, its hooks and its counts, all cleared.
void record_reset();

} // namespace host
