#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

namespace TestSupport
{
// Rounds of a fuzz loop when VANTOR_FUZZ_ITERATIONS is not set: enough to
// catch a parser that crashes on the common damage, short enough for the
// edit-build-test loop. CI sets the variable so every loop runs in full.
constexpr int defaultFuzzRoundsLimit = 1000;

// How many of its fullRounds a fuzz loop runs: all of them, or at most
// VANTOR_FUZZ_ITERATIONS (a positive whole number).
inline int fuzzRounds (int fullRounds)
{
    auto limit = defaultFuzzRoundsLimit;
    if (const auto* text = std::getenv ("VANTOR_FUZZ_ITERATIONS"))
    {
        char* end = nullptr;
        const auto value = std::strtol (text, &end, 10);
        if (end != text && *end == '\0' && value > 0)
            limit = (int) std::min (value, (long) fullRounds);
    }
    return std::min (fullRounds, limit);
}
} // namespace TestSupport
