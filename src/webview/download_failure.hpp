// What a download that cannot be saved tells the user. Saving takes the first free name by
// creating the file, so only "that name exists" moves on to the next name; any other error (a
// folder that cannot be written, a full disk, a folder that does not exist) would fail for every
// name alike and stops the download at once.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace qelto {

enum class name_attempt { taken, failed };

[[nodiscard]] constexpr name_attempt classify_create_error(int error_number) {
  return error_number == EEXIST ? name_attempt::taken : name_attempt::failed;
}

inline constexpr std::string_view download_failed_title = "Download failed";

// "<file name> could not be saved: <reason>".
[[nodiscard]] inline std::string download_failure_text(std::string_view file_name,
                                                       std::string_view reason) {
  std::string text(file_name);
  text.append(" could not be saved: ").append(reason);
  return text;
}

}  // namespace qelto
