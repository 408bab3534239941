#pragma once
// The check every fuzz target makes of what the code under test did: a
// failed condition is printed with the target's name and aborts, which
// libFuzzer reports as a finding.

#include <cstdio>
#include <cstdlib>

namespace zemlar::fuzz {

[[noreturn]] inline void Fail(const char *target, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

} // namespace zemlar::fuzz

// FUZZ_TARGET_NAME is the name printed with a failed check.
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::zemlar::fuzz::Fail(FUZZ_TARGET_NAME, #cond);                                                             \
    } while (0)
