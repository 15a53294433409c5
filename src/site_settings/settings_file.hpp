// The site settings' file in the data folder: read once at start, replaced whole on each change.
#pragma once

#include <filesystem>
#include <string>

#include "src/site_settings/site_settings.hpp"

namespace qelto::site_settings {

inline constexpr const char* settings_file_name = "site-settings.json";
// What a damaged file is renamed to, beside it: kept for a look, never read again. A later
// damaged file gets "-2", "-3", ... after it, so that each copy keeps its own name.
inline constexpr const char* damaged_suffix = ".damaged";

struct loaded_settings {
  settings state;
  // Set when the file was there but not readable as settings: it was moved to this path (empty
  // when even that failed), and the state is empty.
  bool set_aside = false;
  std::filesystem::path damaged_copy;
};

// The settings in `file`: none when it is missing. A damaged file (one that cannot be read, is
// longer than max_settings_bytes or holds no settings) is moved aside under a name of its own
// rather than trusted, and reported on standard error.
[[nodiscard]] loaded_settings load_settings(const std::filesystem::path& file);

// Writes `state` to `file` atomically: a new file beside it, flushed to the disk, then renamed
// over the old one, so a crash leaves either the old settings or the new. A text longer than
// max_settings_bytes, which could not be read back, is not written. The error text, which is
// also reported on standard error, or empty on success.
[[nodiscard]] std::string save_settings(const std::filesystem::path& file, const settings& state);

}  // namespace qelto::site_settings
