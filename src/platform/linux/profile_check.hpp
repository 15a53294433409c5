// The start-up check of the web view's profile: databases that the engine keeps failing on when
// they are damaged (it warns "file is not a database" and never repairs them) are moved aside,
// so that the engine starts new ones. A damaged cookie database would otherwise sign the user
// out on every start, for good. Nothing is ever deleted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qelto::platform::gtk {

// Runs SQLite's own integrity check (quick_check) on a read-only connection to `database`.
// When the file is there and is not a sound database, renames it, and its journal, WAL and
// shared-memory files with it, to "<name>.damaged-<UTC timestamp>" (never over an existing
// file), and returns that new path. A missing or sound file, or one that cannot be read for
// another reason (permissions, a lock), is left as it is.
std::optional<std::filesystem::path> set_aside_if_damaged(const std::filesystem::path& database);

// set_aside_if_damaged, and then one line on standard error for a file that was moved.
void check_profile_database(const std::filesystem::path& database);

}  // namespace qelto::platform::gtk
