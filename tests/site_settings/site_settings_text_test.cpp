#include <gtest/gtest.h>

#include <string_view>

#include "src/site_settings/site_settings.hpp"

namespace qelto::site_settings {
namespace {

constexpr std::string_view origin = "https://www.ostrelpos.com";

settings sample() {
  settings state;
  state.answers[std::string(origin)] = {{permission::camera, answer::allow},
                                        {permission::notifications, answer::block}};
  state.answers["https://pay.example"] = {{permission::clipboard_read, answer::allow}};
  state.zoom[std::string(origin)] = 1.25;
  return state;
}

TEST(SiteSettingsText, WritesAndReadsBackEveryPermissionAndZoom) {
  settings state = sample();
  for (int index = 0; index <= static_cast<int>(permission::website_data_access); ++index) {
    const auto kind = static_cast<permission>(index);
    ASSERT_EQ(permission_from_name(permission_name(kind)), kind);
    state.answers["https://all.example"][kind] = index % 2 == 0 ? answer::allow : answer::block;
  }
  const std::optional<settings> read = read_settings(write_settings(state));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, state);
  EXPECT_EQ(find_answer(*read, origin, permission::camera), answer::allow);
  EXPECT_EQ(find_answer(*read, origin, permission::notifications), answer::block);
  EXPECT_EQ(find_answer(*read, origin, permission::geolocation), std::nullopt);
  EXPECT_EQ(find_answer(*read, "https://other.example", permission::camera), std::nullopt);
  EXPECT_EQ(find_zoom(*read, origin), 1.25);
  EXPECT_EQ(find_zoom(*read, "https://other.example"), 1.0);
}

TEST(SiteSettingsText, TheFileFormIsStable) {
  EXPECT_EQ(write_settings(settings{}), "{\"version\":1,\"permissions\":{},\"zoom\":{}}\n");
  const std::optional<settings> read = read_settings(
      R"({"version":1,"permissions":{"https://a.example":{"camera":"allow","push":"allow"}},)"
      R"("zoom":{"https://a.example":2,"https://b.example":99}})");
  ASSERT_TRUE(read.has_value());
  // A permission this program does not know is skipped, and so is a zoom level out of range.
  EXPECT_EQ(read->answers.at("https://a.example").size(), 1U);
  EXPECT_EQ(find_zoom(*read, "https://a.example"), 2.0);
  EXPECT_EQ(read->zoom.count("https://b.example"), 0U);
}

TEST(SiteSettingsText, RefusesTextsThatAreNoSettingsFile) {
  const std::string_view refused[] = {
      "",
      "{",
      "[]",
      "{}",  // no version
      R"({"version":2,"permissions":{}})",
      R"({"version":"1"})",
      R"({"version":1,"permissions":[]})",
      R"({"version":1,"permissions":{"https://a.example":"allow"}})",
      R"({"version":1,"permissions":{"https://a.example":{"camera":"yes"}}})",
      R"({"version":1,"permissions":{"https://a.example":{"camera":true}}})",
      R"({"version":1,"zoom":{"https://a.example":"2"}})",
      R"({"version":1,"zoom":[]})",
      std::string_view("{\"version\":1}\0", 14),
  };
  for (std::string_view text : refused) {
    EXPECT_EQ(read_settings(text), std::nullopt) << text;
  }
}

TEST(SiteSettingsZoom, KeepsLevelsInRangeAndForgetsTheDefault) {
  settings state;
  EXPECT_TRUE(set_zoom(state, origin, 1.5));
  EXPECT_EQ(find_zoom(state, origin), 1.5);
  EXPECT_FALSE(set_zoom(state, origin, 0.1));
  EXPECT_FALSE(set_zoom(state, origin, 1.0 / 0.0));
  EXPECT_EQ(find_zoom(state, origin), 1.5);
  EXPECT_TRUE(set_zoom(state, origin, 1.0));
  EXPECT_TRUE(state.zoom.empty());
}

}  // namespace
}  // namespace qelto::site_settings
