// The site settings of the profile while the program runs: read from the data folder once, and
// written back whole after every change.
#pragma once

#include <filesystem>

#include "src/site_settings/settings_file.hpp"
#include "src/site_settings/site_settings.hpp"

namespace qelto::platform::gtk {

struct site_store {
  std::filesystem::path file;
  site_settings::settings state;

  // From `data_folder`'s file; a damaged file is set aside (and reported) and the store starts
  // empty.
  [[nodiscard]] static site_store open(const std::filesystem::path& data_folder);
  // A failed write is reported on standard error and keeps the change for this run; the file
  // keeps the previous settings.
  void save() const;
};

// The origin of `address` as the engine serialises it ("https://host[:port]"), or empty when it
// has none (about:, data:).
[[nodiscard]] std::string origin_of(const char* address);

}  // namespace qelto::platform::gtk
