/*
 * Joins the thread's name, the source place and the message into one text for standard error, then
 * ends the process through the platform layer.
 */
#include "src/shell/fatal_report.hpp"

#include <cstdio>
#include <string>

#include "src/platform/platform.hpp"

namespace qelto {

void fatal_fault(std::string_view message, source_place where) {
  const std::string report = "fatal fault in thread '" + platform::current_thread_name() + "' at " +
                             where.file + ":" + std::to_string(where.line) + " (" + where.function +
                             "):\n" + std::string(message) + "\n";
  // One write, unbuffered: the process ends right after it.
  std::fwrite(report.data(), 1, report.size(), stderr);
  // fail_fast runs no clean-up, so nothing later would flush this text.
  std::fflush(stderr);
  platform::fail_fast();
}

}  // namespace qelto
