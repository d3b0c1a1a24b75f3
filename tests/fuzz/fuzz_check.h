// How a fuzz target fails: the broken expectation written to stderr and an abort, so that
// libFuzzer keeps the input.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace pmd_fuzz {

[[noreturn]] inline __attribute__((format(printf, 1, 2))) void broken(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "pmd fuzz: broken expectation: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

#define PMD_FUZZ_CHECK(cond, ...)                                                                  \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::pmd_fuzz::broken(__VA_ARGS__);                                                       \
    } while (0)

} // namespace pmd_fuzz
