// Whether the web view's profile can be kept: a data folder that cannot be written (a read-only
// mount, a full disk, a folder the user may not write) lets the engine run, but nothing it
// stores lasts, and sign-in never persists. The engine says nothing of it.
#pragma once

#include <optional>
#include <string>

namespace qelto::platform::gtk {

// Creates, writes and removes a small file in `folder`, and checks that the cookie database in
// it, when there, may be written. Why not, when something failed.
[[nodiscard]] std::optional<std::string> data_folder_write_problem(const std::string& folder,
                                                                   const std::string& cookie_file);

}  // namespace qelto::platform::gtk
