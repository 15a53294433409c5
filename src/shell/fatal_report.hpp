// The report of a fault the shell cannot carry on from, and the process's immediate end.
#pragma once

#include <string_view>

namespace qelto {

// Where a fault was raised; filled in at the call site.
struct source_place {
  const char* file;
  int line;
  const char* function;

  static constexpr source_place here(const char* file = __builtin_FILE(),
                                     int line = __builtin_LINE(),
                                     const char* function = __builtin_FUNCTION()) {
    return source_place{file, line, function};
  }
};

// Writes the thread's name, the source place and `message` to standard error, then ends the
// process at once (nothing is unwound, no clean-up runs).
[[noreturn]] void fatal_fault(std::string_view message, source_place where = source_place::here());

}  // namespace qelto
