/*
 * Finds SQLite databases whose contents are damaged and renames them out of the way, together with
 * their companion files. set_aside_if_damaged drives the work: it checks the file, picks a free
 * name, lists the moves and carries them out as one unit, and check_profile_database reports the
 * outcome. Doubt leaves files alone: a check that fails for another reason moves nothing, and a
 * name that cannot be looked up is not used. storage_databases separately lists the per-origin
 * files in a data folder.
 */
#include "src/platform/linux/profile_check.hpp"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace qelto::platform::gtk {
namespace {

// unknown means the check could not be made, for instance because of a lock; only damaged leads to
// a move.
enum class soundness { sound, damaged, unknown };

bool is_damage(int code) {
  // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
  // 267 & 0xff is 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

soundness check_database(const std::filesystem::path& database) {
  sqlite3* connection = nullptr;
  // Opening does not yet read the file's header, so a file that is no database usually shows up at
  // prepare or step; damage is therefore looked for at all three stages.
  const int opened = sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  soundness verdict = soundness::unknown;
  if (opened == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(connection, "PRAGMA quick_check", -1, &statement, nullptr);
    if (result == SQLITE_OK) {
      // A sound database answers with one row, "ok"; otherwise each row names a problem.
      result = sqlite3_step(statement);
      if (result == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Compared before the next step, which invalidates text.
        const bool ok = text != nullptr && std::string_view(text) == "ok";
        verdict =
            ok && sqlite3_step(statement) == SQLITE_DONE ? soundness::sound : soundness::damaged;
      } else if (is_damage(result)) {
        verdict = soundness::damaged;
      }
    } else if (is_damage(result)) {
      verdict = soundness::damaged;
    }
    // Must come before the close, which fails while a statement is open; after a failed prepare
    // the statement is null and this does nothing.
    sqlite3_finalize(statement);
  } else if (is_damage(opened)) {
    verdict = soundness::damaged;
  }
  sqlite3_close(connection);  // also after a failed open, which still allocates
  return verdict;
}

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &utc);
  return std::string(text.data(), length);
}

// Whether anything is at `path`; a path that cannot even be looked up counts as taken.
bool is_taken(const std::filesystem::path& path) {
  std::error_code error;
  const auto type = std::filesystem::symlink_status(path, error).type();
  return type != std::filesystem::file_type::not_found;
}

bool is_present(const std::filesystem::path& path) {
  std::error_code error;
  // A failed lookup gives file_type::none, which exists treats as absent, whereas is_taken treats
  // it as taken. Links are not followed, so a dangling one is present.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// SQLite's companions of a database file, which belong to it and go with it.
constexpr std::array<const char*, 3> companion_suffixes = {"-journal", "-wal", "-shm"};
// Bounds the search, which could not end by itself in a folder where every lookup fails.
constexpr int most_aside_attempts = 100;

// "<name>.damaged-<timestamp>", or with "-2", "-3", ... when that name (or one of its
// companions' names) is taken; none when no name is free.
std::optional<std::filesystem::path> free_aside_name(const std::filesystem::path& database) {
  const std::string base = database.string() + ".damaged-" + utc_timestamp();
  for (int attempt = 1; attempt <= most_aside_attempts; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    bool taken = is_taken(name);
    // The companions are renamed to these names too, and rename would silently replace a file
    // already there.
    for (const char* suffix : companion_suffixes) taken = taken || is_taken(name + suffix);
    if (!taken) return name;
  }
  return std::nullopt;
}

struct move {
  std::filesystem::path from;
  std::filesystem::path to;
};

// All of `moves` in order, or, when one fails, none: those done are undone, last first. The
// failure's text when one failed.
std::optional<std::string> move_all_or_none(const std::vector<move>& moves) {
  for (std::size_t index = 0; index < moves.size(); ++index) {
    std::error_code error;
    std::filesystem::rename(moves[index].from, moves[index].to, error);
    if (!error) continue;
    std::string failure = "unable to move " + moves[index].from.string() + ": " + error.message();
    // A failure at index 2 undoes 1, then 0; at index 0 it undoes nothing. The test comes before
    // the decrement, so the unsigned counter stops in time. A failed undo is added to the text and
    // the rest still run.
    for (std::size_t undo = index; undo-- > 0;) {
      std::error_code undo_error;
      std::filesystem::rename(moves[undo].to, moves[undo].from, undo_error);
      if (undo_error) {
        failure +=
            "; and unable to move " + moves[undo].to.string() + " back: " + undo_error.message();
      }
    }
    return failure;
  }
  return std::nullopt;
}

void add_if_file(std::vector<std::filesystem::path>& found, const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) found.push_back(path);
}

// The folders right inside `folder`, none when it cannot be read.
std::vector<std::filesystem::path> folders_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // Kept apart from error, so that one unreadable entry does not end the loop.
    std::error_code type_error;
    // is_directory follows links, so linked folders are ruled out separately and the walk does not
    // leave through them.
    if (entry->is_directory(type_error) && !entry->is_symlink(type_error)) {
      found.push_back(entry->path());
    }
  }
  return found;
}

}  // namespace

set_aside_result set_aside_if_damaged(const std::filesystem::path& database) {
  if (!is_present(database) || check_database(database) != soundness::damaged) return {};
  const auto aside = free_aside_name(database);
  if (!aside) return {.aside = std::nullopt, .failure = "no free name to move it aside to"};
  std::vector<move> moves{{database, *aside}};
  for (const char* suffix : companion_suffixes) {
    const std::filesystem::path companion = database.string() + suffix;
    // The same suffix on the new name keeps the set recognisable to SQLite as one database.
    if (is_present(companion)) moves.push_back({companion, aside->string() + suffix});
  }
  if (auto failure = move_all_or_none(moves)) {
    return {.aside = std::nullopt, .failure = std::move(failure)};
  }
  return {.aside = aside, .failure = std::nullopt};
}

void check_profile_database(const std::filesystem::path& database) {
  const set_aside_result result = set_aside_if_damaged(database);
  if (result.aside) {
    std::fprintf(stderr, "%s is not a sound database: moved aside to %s\n", database.c_str(),
                 result.aside->c_str());
  } else if (result.failure) {
    std::fprintf(stderr, "%s is not a sound database, and was not moved aside: %s\n",
                 database.c_str(), result.failure->c_str());
  }
}

std::vector<std::filesystem::path> storage_databases(const std::filesystem::path& data_folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& top_origin : folders_in(data_folder / "storage")) {
    for (const auto& origin : folders_in(top_origin)) {
      add_if_file(found, origin / "LocalStorage" / "localstorage.sqlite3");
      for (const auto& indexed : folders_in(origin / "IndexedDB")) {
        add_if_file(found, indexed / "IndexedDB.sqlite3");
      }
    }
  }
  return found;
}

}  // namespace qelto::platform::gtk
