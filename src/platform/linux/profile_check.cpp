#include "src/platform/linux/profile_check.hpp"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace qelto::platform::gtk {
namespace {

enum class soundness { sound, damaged, unknown };

bool is_damage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

soundness check_database(const std::filesystem::path& database) {
  sqlite3* connection = nullptr;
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
        const bool ok = text != nullptr && std::string_view(text) == "ok";
        verdict =
            ok && sqlite3_step(statement) == SQLITE_DONE ? soundness::sound : soundness::damaged;
      } else if (is_damage(result)) {
        verdict = soundness::damaged;
      }
    } else if (is_damage(result)) {
      verdict = soundness::damaged;
    }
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

bool is_present(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// SQLite's companions of a database file, which belong to it and go with it.
constexpr std::array<const char*, 3> companion_suffixes = {"-journal", "-wal", "-shm"};

// "<name>.damaged-<timestamp>", or with "-2", "-3", ... when that name (or one of its
// companions' names) is taken.
std::filesystem::path free_aside_name(const std::filesystem::path& database) {
  const std::string base = database.string() + ".damaged-" + utc_timestamp();
  for (int attempt = 1;; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    bool taken = is_present(name);
    for (const char* suffix : companion_suffixes) taken = taken || is_present(name + suffix);
    if (!taken) return name;
  }
}

}  // namespace

std::optional<std::filesystem::path> set_aside_if_damaged(const std::filesystem::path& database) {
  if (!is_present(database) || check_database(database) != soundness::damaged) return std::nullopt;
  const std::filesystem::path aside = free_aside_name(database);
  std::error_code error;
  std::filesystem::rename(database, aside, error);
  if (error) return std::nullopt;
  for (const char* suffix : companion_suffixes) {
    const std::filesystem::path companion = database.string() + suffix;
    if (is_present(companion)) std::filesystem::rename(companion, aside.string() + suffix, error);
  }
  return aside;
}

void check_profile_database(const std::filesystem::path& database) {
  if (const auto aside = set_aside_if_damaged(database)) {
    std::fprintf(stderr, "%s is not a sound database: moved aside to %s\n", database.c_str(),
                 aside->c_str());
  }
}

}  // namespace qelto::platform::gtk
