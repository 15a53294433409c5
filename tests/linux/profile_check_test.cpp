/*
 * Runs the check for damaged SQLite files on real files in a private folder. A damaged database
 * must be renamed together with its -wal and -shm companions, or stay in place with a reported
 * failure; sound, missing, empty or undecided files stay untouched. The tests compare file
 * contents and count the folder's entries, so a lost, changed or extra file shows up. A last test
 * covers the search for the engine's storage databases.
 */
#include "src/platform/linux/profile_check.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/private_folder.hpp"

namespace qelto::platform::gtk {
namespace {

namespace fs = std::filesystem;

class ProfileCheck : public ::testing::Test {
 protected:
  fs::path file(const char* name) const { return folder_ / name; }

  static void write(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // next step reads them. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A real database of several pages: a table of cookies.
  static void make_database(const fs::path& path, int rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // One transaction around the inserts spares a separate commit for each row. At 200 bytes a
    // value, 100 rows come to over 20,000 bytes, which spreads the table over several pages.
    std::string script = "BEGIN; CREATE TABLE cookies (name TEXT, value TEXT);";
    for (int i = 0; i < rows; ++i) {
      script += "INSERT INTO cookies VALUES ('session" + std::to_string(i) + "', '" +
                std::string(200, 'v') + "');";
    }
    script += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  // Must be declared before folder_, which is initialised from it; members are initialised in the
  // order of declaration.
  test_support::private_folder private_;
  const fs::path& folder_ = private_.path();
};

// The name carries a time stamp down to the second; the optional number at the end allows for a
// second file set aside under the same stamp.
const std::regex aside_name(R"(cookies\.sqlite\.damaged-\d{8}T\d{6}Z(-\d+)?)");

TEST_F(ProfileCheck, SoundMissingAndEmptyFilesAreLeftAlone) {
  EXPECT_EQ(set_aside_if_damaged(file("cookies.sqlite")).aside, std::nullopt);
  // Checking a missing file must not create it, as opening it with SQLite's default flags and
  // writing to it would.
  EXPECT_EQ(entries(), 0U);

  make_database(file("cookies.sqlite"), 100);
  const std::string sound = read(file("cookies.sqlite"));
  EXPECT_EQ(set_aside_if_damaged(file("cookies.sqlite")).aside, std::nullopt);
  EXPECT_EQ(read(file("cookies.sqlite")), sound);

  write(file("empty.sqlite"), "");  // SQLite's empty database
  EXPECT_EQ(set_aside_if_damaged(file("empty.sqlite")).aside, std::nullopt);
  EXPECT_EQ(entries(), 2U);

  // A journal left by a crash: SQLite rolls it back when the engine opens the file for writing,
  // which a read-only check cannot do, so the file is not judged.
  write(file("crashed.sqlite"), "not a database, but a rollback may yet mend it");
  write(file("crashed.sqlite-journal"), "a journal");
  const auto crashed = set_aside_if_damaged(file("crashed.sqlite"));
  EXPECT_EQ(crashed.aside, std::nullopt);
  // A file that is not judged is no failure either: both fields stay empty, so the caller has
  // nothing to report.
  EXPECT_EQ(crashed.failure, std::nullopt);
  EXPECT_EQ(entries(), 4U);
}

TEST_F(ProfileCheck, DamagedFilesAreMovedAsideWholeWithTheirCompanions) {
  std::string truncated;
  {
    make_database(file("real.sqlite"), 200);
    const std::string whole = read(file("real.sqlite"));
    // The header still records the full number of pages, but half of them are gone, so the file
    // starts like a sound database and fails only on a closer look.
    truncated = whole.substr(0, whole.size() / 2);
    fs::remove(file("real.sqlite"));
  }
  std::string garbage;
  for (int i = 0; i < 512; ++i) garbage += "garbage ";
  // The third case is 16 bytes of valid signature, its closing NUL included, and 4080 bytes of FF:
  // 4096 in all. It shows that a right signature alone does not pass for a sound file.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", garbage},
      {"a database cut in half", truncated},
      {"a header and nothing sound behind it",
       std::string("SQLite format 3", 16) + std::string(4080, '\xff')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder between cases; otherwise files set aside earlier would add to the count
    // of three below.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write(file("cookies.sqlite"), c.bytes);
    write(file("cookies.sqlite-wal"), "wal bytes");
    write(file("cookies.sqlite-shm"), "shm bytes");
    const auto aside = set_aside_if_damaged(file("cookies.sqlite")).aside;
    ASSERT_TRUE(aside.has_value());
    EXPECT_TRUE(std::regex_match(aside->filename().string(), aside_name)) << *aside;
    EXPECT_EQ(aside->parent_path(), folder_);
    EXPECT_EQ(read(*aside), c.bytes);  // moved, not changed
    // The companions take the new name of the database plus their own suffix, because SQLite finds
    // a WAL only by that name.
    EXPECT_EQ(read(aside->string() + "-wal"), "wal bytes");
    EXPECT_TRUE(fs::exists(aside->string() + "-shm"));  // an index SQLite itself rewrites
    EXPECT_FALSE(fs::exists(file("cookies.sqlite")));
    EXPECT_EQ(entries(), 3U);
  }
}

TEST_F(ProfileCheck, ASecondDamageNeverOverwritesTheFirst) {
  write(file("cookies.sqlite"), "first damaged file, not a database at all");
  const auto first = set_aside_if_damaged(file("cookies.sqlite")).aside;
  // The first move freed the name, so this creates a new file. Both moves can fall within the same
  // second, when the time stamp alone would give the same name twice.
  write(file("cookies.sqlite"), "second damaged file, not a database either");
  const auto second = set_aside_if_damaged(file("cookies.sqlite")).aside;
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(read(*first), "first damaged file, not a database at all");
  EXPECT_EQ(read(*second), "second damaged file, not a database either");
  EXPECT_TRUE(std::regex_match(second->filename().string(), aside_name)) << *second;
}

// Sets or clears the file's immutable flag, which makes even root's rename fail; false where
// the file system has no such flag.
bool set_immutable(const fs::path& path, bool immutable) {
  // Opened for reading only, since an immutable file refuses to be opened for writing and the flag
  // could then not be cleared.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  int flags = 0;
  bool done = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Setting the flags writes the whole set, so the current ones are read first and only the
    // immutable bit is changed.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(file);
  return done;
}

TEST_F(ProfileCheck, ACompanionThatCannotMoveKeepsTheWholeSetInPlaceAndIsReported) {
  write(file("cookies.sqlite"), "damaged, not a database at all");
  write(file("cookies.sqlite-wal"), "wal bytes");
  write(file("cookies.sqlite-shm"), "shm bytes");
  // Skipping here leaves nothing to undo, because the flag was not set.
  if (!set_immutable(file("cookies.sqlite-shm"), true)) {
    GTEST_SKIP() << "this file system has no immutable flag, or this user may not set it";
  }
  const auto result = set_aside_if_damaged(file("cookies.sqlite"));
  // Cleared before the checks: a failed ASSERT leaves the test at once, and an immutable file left
  // behind could not be deleted with the folder.
  set_immutable(file("cookies.sqlite-shm"), false);
  EXPECT_EQ(result.aside, std::nullopt);
  ASSERT_TRUE(result.failure.has_value());
  // The message has to name the file that would not move, not just the database that was checked.
  EXPECT_NE(result.failure->find("cookies.sqlite-shm"), std::string::npos) << *result.failure;
  // The database and its WAL were moved and then moved back: the set stays as it was.
  EXPECT_EQ(read(file("cookies.sqlite")), "damaged, not a database at all");
  EXPECT_EQ(read(file("cookies.sqlite-wal")), "wal bytes");
  EXPECT_EQ(entries(), 3U);
}

// The suffix has at least 25 characters: 9 for ".damaged-" and 16 for the time stamp. With the
// name's 240 that makes 265, over the usual Linux limit of 255, and adding a number for another
// try would only lengthen it.
TEST_F(ProfileCheck, ANameTooLongToMoveAsideIsReportedNotLoopedOn) {
  // Room for the file's own name, none for the aside name's suffix.
  const std::string name(240, 'n');
  write(folder_ / name, "damaged, not a database at all");
  const auto result = set_aside_if_damaged(folder_ / name);
  EXPECT_EQ(result.aside, std::nullopt);
  EXPECT_TRUE(result.failure.has_value());
  EXPECT_EQ(read(folder_ / name), "damaged, not a database at all");
}

TEST_F(ProfileCheck, FindsTheEnginesStorageDatabasesOfEveryOrigin) {
  const fs::path local = folder_ / "storage" / "top" / "frame" / "LocalStorage";
  const fs::path indexed = folder_ / "storage" / "top" / "top" / "IndexedDB";
  fs::create_directories(local);
  fs::create_directories(indexed / "sales");
  fs::create_directories(indexed / "empty");
  write(local / "localstorage.sqlite3", "");
  write(indexed / "sales" / "IndexedDB.sqlite3", "");
  // A plain file beside the origin folders, which the search must pass over; the IndexedDB folder
  // without a database must add nothing either.
  write(folder_ / "storage" / "salt", "salt");
  auto found = storage_databases(folder_);
  // Directory iteration has no fixed order, so the result is sorted before it is compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{local / "localstorage.sqlite3",
                                          indexed / "sales" / "IndexedDB.sqlite3"}));
  // A profile folder that does not exist yet gives an empty list and no exception.
  EXPECT_TRUE(storage_databases(folder_ / "missing").empty());
}

}  // namespace
}  // namespace qelto::platform::gtk
