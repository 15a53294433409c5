// The start-up check of the web view's profile: damaged databases are moved aside, so that the
// engine starts new ones and the damaged file is kept. A damaged cookie database would otherwise
// sign the user out on every start, for good (the engine warns "file is not a database" and never
// repairs it); a damaged local-storage or IndexedDB database the engine replaces by itself, and
// what it held (a shop's unsynced sales, say) would be gone. Nothing is ever deleted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qelto::platform::gtk {

// What the check did with one database.
struct set_aside_result {
  std::optional<std::filesystem::path> aside;  // its new path, once moved
  std::optional<std::string> failure;          // damaged, and not moved: why
};

// Runs SQLite's own integrity check (quick_check) on a read-only connection to `database`.
// When the file is there and is not a sound database, renames it, and its journal, WAL and
// shared-memory files with it, to "<name>.damaged-<UTC timestamp>" (never over an existing
// file). The files move together or not at all: when one of them cannot be moved, those moved
// already are moved back, and the failure is returned. A missing or sound file, or one that
// cannot be read for another reason (permissions, a lock), is left as it is.
set_aside_result set_aside_if_damaged(const std::filesystem::path& database);

// set_aside_if_damaged, and then one line on standard error for a file that was moved or that
// could not be.
void check_profile_database(const std::filesystem::path& database);

// The engine's local-storage and IndexedDB databases in the profile's data folder, of every
// origin: storage/<top origin>/<origin>/LocalStorage/localstorage.sqlite3 and
// storage/<top origin>/<origin>/IndexedDB/<database>/IndexedDB.sqlite3.
std::vector<std::filesystem::path> storage_databases(const std::filesystem::path& data_folder);

}  // namespace qelto::platform::gtk
