#pragma once

// What the build a test runs in does to the programs it starts. ThreadSanitizer watches every
// access of every thread and slows a program's work on shared state many times over, where
// AddressSanitizer's cost is a small factor: a test that loads a program to a release node's
// measure scales that load by kThreadSanitizerSlowdown, so that it still tests the program's
// rules rather than the sanitizer's speed.

namespace ruzd::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
inline constexpr unsigned kThreadSanitizerSlowdown = 5;
#else
inline constexpr bool kThreadSanitized = false;
inline constexpr unsigned kThreadSanitizerSlowdown = 1;
#endif

}  // namespace ruzd::testing
