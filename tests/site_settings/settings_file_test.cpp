#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST_F(SettingsFile, DamagedFileIsSetAsideNotTrusted) {
  for (const std::string& text : {std::string("{\"version\":1,\"permissions\":{\"https://a"),
                                  std::string("\xff\xfe garbage"), std::string()}) {
    write_raw(text);
    const loaded_settings loaded = load_settings(file_);
    EXPECT_TRUE(loaded.set_aside);
    EXPECT_EQ(loaded.state, settings{});
    EXPECT_FALSE(std::filesystem::exists(file_));
    EXPECT_EQ(loaded.damaged_copy, std::filesystem::path(file_.string() + damaged_suffix));
    EXPECT_EQ(read_raw(loaded.damaged_copy), text);  // kept as it was, for a look
  }
}

TEST_F(SettingsFile, AFailedSaveKeepsTheOldFile) {
  settings old_state;
  old_state.zoom["https://a.example"] = 2;
  ASSERT_EQ(save_settings(file_, old_state), "");
  // The new file cannot be made where a folder of that name stands.
  std::filesystem::create_directory(file_.string() + ".new");
  settings new_state;
  new_state.zoom["https://a.example"] = 3;
  EXPECT_NE(save_settings(file_, new_state), "");
  EXPECT_EQ(load_settings(file_).state, old_state);
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
  EXPECT_NE(save_settings(folder_ / "missing" / settings_file_name, settings{}), "");
}

}  // namespace
}  // namespace qelto::site_settings
