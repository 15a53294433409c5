#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/site_settings/settings_file.hpp"

namespace qelto::site_settings {
namespace {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("qelto-site-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    file_ = folder_ / settings_file_name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write_raw(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
  [[nodiscard]] std::string read_raw(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

TEST_F(SettingsFile, MissingFileIsEmptyAndSavedSettingsLoadBack) {
  const loaded_settings first = load_settings(file_);
  EXPECT_FALSE(first.set_aside);
  EXPECT_EQ(first.state, settings{});

  settings state;
  state.answers["https://www.ostrelpos.com"][permission::notifications] = answer::allow;
  state.zoom["https://www.ostrelpos.com"] = 1.1;
  ASSERT_EQ(save_settings(file_, state), "");
  ASSERT_EQ(save_settings(file_, state), "");  // over an existing file
  const loaded_settings again = load_settings(file_);
  EXPECT_FALSE(again.set_aside);
  EXPECT_EQ(again.state, state);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(SettingsFile, EachDamagedFileIsSetAsideUnderItsOwnNameAndReported) {
  const std::string texts[] = {"{\"version\":1,\"permissions\":{\"https://a", "\xff\xfe garbage",
                               "", std::string(max_settings_bytes + 1, ' ')};
  std::vector<std::filesystem::path> copies;
  for (const std::string& text : texts) {
    write_raw(text);
    ::testing::internal::CaptureStderr();
    const loaded_settings loaded = load_settings(file_);
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded.set_aside);
    EXPECT_EQ(loaded.state, settings{});
    EXPECT_FALSE(std::filesystem::exists(file_));
    ASSERT_FALSE(loaded.damaged_copy.empty());
    EXPECT_NE(report.find(file_.string()), std::string::npos) << report;
    EXPECT_NE(report.find(loaded.damaged_copy.string()), std::string::npos) << report;
    copies.push_back(loaded.damaged_copy);
  }
  EXPECT_EQ(copies.front(), std::filesystem::path(file_.string() + damaged_suffix));
  // No copy replaced an earlier one: each still holds its own text, for a look.
  for (std::size_t index = 0; index < copies.size(); ++index) {
    EXPECT_EQ(read_raw(copies[index]), texts[index]) << copies[index];
  }
}

TEST_F(SettingsFile, AFailedSaveKeepsTheOldFileAndIsReported) {
  settings old_state;
  old_state.zoom["https://a.example"] = 2;
  ASSERT_EQ(save_settings(file_, old_state), "");
  // The new file cannot be made where a folder of that name stands.
  std::filesystem::create_directory(file_.string() + ".new");
  settings new_state;
  new_state.zoom["https://a.example"] = 3;
  ::testing::internal::CaptureStderr();
  const std::string error = save_settings(file_, new_state);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error, "");
  EXPECT_NE(report.find(error), std::string::npos) << report;
  EXPECT_EQ(load_settings(file_).state, old_state);
}

// Zoom levels for `count` sites whose origins take about a kibibyte each.
settings large_settings(int count, const std::string& prefix) {
  settings state;
  for (int index = 0; index < count; ++index) {
    state.zoom["https://" + prefix + std::to_string(index) + std::string(1000, 'a') + ".example"] =
        1.5;
  }
  return state;
}

TEST_F(SettingsFile, TheStoreStopsAddingSitesWhereReadingWouldStopAndKeepsTheRest) {
  constexpr int near_the_limit = static_cast<int>(max_settings_bytes / 1024) - 8;
  settings state = large_settings(near_the_limit, "kept");
  int added = 0;
  while (keep_zoom(state, "https://new" + std::to_string(added) + std::string(1000, 'b'), 2.0)) {
    ++added;
    ASSERT_LT(added, 100);
  }
  const std::string refused = "https://refused" + std::string(1000, 'c');
  EXPECT_EQ(find_zoom(state, refused), 1.0);  // as if nothing were kept for it
  const permission camera[] = {permission::camera};
  EXPECT_FALSE(keep_answers(state, refused, camera, answer::allow));
  EXPECT_EQ(find_answer(state, refused, permission::camera), std::nullopt);
  EXPECT_EQ(state.answers.count(refused), 0U);
  EXPECT_LE(write_settings(state).size(), max_settings_bytes);

  // What is kept is saved and reads back whole.
  ASSERT_EQ(save_settings(file_, state), "");
  const loaded_settings loaded = load_settings(file_);
  EXPECT_FALSE(loaded.set_aside);
  EXPECT_EQ(loaded.state, state);

  // A site forgotten makes room again.
  const std::string kept = state.zoom.begin()->first;
  EXPECT_TRUE(keep_zoom(state, kept, 1.0));
  EXPECT_TRUE(keep_answers(state, refused, camera, answer::allow));
  EXPECT_EQ(find_answer(state, refused, permission::camera), answer::allow);
}

TEST_F(SettingsFile, SettingsTooLongToReadBackAreNotWritten) {
  const settings old_state = large_settings(3, "old");
  ASSERT_EQ(save_settings(file_, old_state), "");
  const settings too_long = large_settings(static_cast<int>(max_settings_bytes / 1024) + 8, "x");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(save_settings(file_, too_long), "");
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  const loaded_settings loaded = load_settings(file_);
  EXPECT_FALSE(loaded.set_aside);
  EXPECT_EQ(loaded.state, old_state);
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
  EXPECT_NE(save_settings(folder_ / "missing" / settings_file_name, settings{}), "");
}

}  // namespace
}  // namespace qelto::site_settings
