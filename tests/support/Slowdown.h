#pragma once
// Limits on wall-clock time hold for the normal build. A sanitized build runs
// several times slower, among many tests at once, and its run looks for
// memory and undefined-behaviour faults, not for speed: its limits are wider
// by this factor.

namespace kelvo::test {

#ifdef KELVO_SANITIZED
inline constexpr double kSlowdown = 4;
#else
inline constexpr double kSlowdown = 1;
#endif

} // namespace kelvo::test
