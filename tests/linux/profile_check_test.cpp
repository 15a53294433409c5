#include "src/platform/linux/profile_check.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/support/private_folder.hpp"

namespace qelto::platform::gtk {
namespace {

namespace fs = std::filesystem;

class ProfileCheck : public ::testing::Test {
 protected:
  fs::path file(const char* name) const { return folder_ / name; }

  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A real database of several pages: a table of cookies.
  static void make_database(const fs::path& path, int rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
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

  test_support::private_folder private_;
  const fs::path& folder_ = private_.path();
};

const std::regex aside_name(R"(cookies\.sqlite\.damaged-\d{8}T\d{6}Z(-\d+)?)");

TEST_F(ProfileCheck, SoundMissingAndEmptyFilesAreLeftAlone) {
  EXPECT_EQ(set_aside_if_damaged(file("cookies.sqlite")), std::nullopt);
  EXPECT_EQ(entries(), 0U);

  make_database(file("cookies.sqlite"), 100);
  const std::string sound = read(file("cookies.sqlite"));
  EXPECT_EQ(set_aside_if_damaged(file("cookies.sqlite")), std::nullopt);
  EXPECT_EQ(read(file("cookies.sqlite")), sound);

  write(file("empty.sqlite"), "");  // SQLite's empty database
  EXPECT_EQ(set_aside_if_damaged(file("empty.sqlite")), std::nullopt);
  EXPECT_EQ(entries(), 2U);

  // A journal left by a crash: SQLite rolls it back when the engine opens the file for writing,
  // which a read-only check cannot do, so the file is not judged.
  write(file("crashed.sqlite"), "not a database, but a rollback may yet mend it");
  write(file("crashed.sqlite-journal"), "a journal");
  EXPECT_EQ(set_aside_if_damaged(file("crashed.sqlite")), std::nullopt);
  EXPECT_EQ(entries(), 4U);
}

TEST_F(ProfileCheck, DamagedFilesAreMovedAsideWholeWithTheirCompanions) {
  std::string truncated;
  {
    make_database(file("real.sqlite"), 200);
    const std::string whole = read(file("real.sqlite"));
    truncated = whole.substr(0, whole.size() / 2);
    fs::remove(file("real.sqlite"));
  }
  std::string garbage;
  for (int i = 0; i < 512; ++i) garbage += "garbage ";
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
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write(file("cookies.sqlite"), c.bytes);
    write(file("cookies.sqlite-wal"), "wal bytes");
    write(file("cookies.sqlite-shm"), "shm bytes");
    const auto aside = set_aside_if_damaged(file("cookies.sqlite"));
    ASSERT_TRUE(aside.has_value());
    EXPECT_TRUE(std::regex_match(aside->filename().string(), aside_name)) << *aside;
    EXPECT_EQ(aside->parent_path(), folder_);
    EXPECT_EQ(read(*aside), c.bytes);  // moved, not changed
    EXPECT_EQ(read(aside->string() + "-wal"), "wal bytes");
    EXPECT_TRUE(fs::exists(aside->string() + "-shm"));  // an index SQLite itself rewrites
    EXPECT_FALSE(fs::exists(file("cookies.sqlite")));
    EXPECT_EQ(entries(), 3U);
  }
}

TEST_F(ProfileCheck, ASecondDamageNeverOverwritesTheFirst) {
  write(file("cookies.sqlite"), "first damaged file, not a database at all");
  const auto first = set_aside_if_damaged(file("cookies.sqlite"));
  write(file("cookies.sqlite"), "second damaged file, not a database either");
  const auto second = set_aside_if_damaged(file("cookies.sqlite"));
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(read(*first), "first damaged file, not a database at all");
  EXPECT_EQ(read(*second), "second damaged file, not a database either");
  EXPECT_TRUE(std::regex_match(second->filename().string(), aside_name)) << *second;
}

}  // namespace
}  // namespace qelto::platform::gtk
