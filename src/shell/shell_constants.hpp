// The shell's fixed values that more than its own code needs to see: the context builder's
// thread and the fatal fault's text when that thread cannot be made.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelto {

// The fixed context is built on a thread of its own with this much stack (8 MiB), whatever the
// platform's default for new threads is.
inline constexpr std::size_t context_builder_stack_bytes = std::size_t{8} * 1024 * 1024;
inline constexpr std::string_view context_builder_thread_name = "build-context";

// What a fatal fault says when that thread cannot be created; the system's error text follows.
inline constexpr std::string_view thread_failure_text = "unable to create thread with 8MiB stack: ";

}  // namespace qelto
