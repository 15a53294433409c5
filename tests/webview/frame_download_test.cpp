/*
 * Checks the rule for downloads started by a frame: one with the top page's origin may always
 * start them, another or unknown origin only after the user's action. Origins are compared whole,
 * so a subdomain or a different port counts as another origin.
 */
#include "src/webview/frame_download.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

TEST(FrameDownload, AnotherOriginNeedsTheUsersAction) {
  const std::string_view top = "https://www.ostrelpos.com";
  struct download_case {
    const char* name;
    std::optional<std::string_view> frame;
    bool activated;
    bool allowed;
  };
  const download_case cases[] = {
      {"own origin, no click", top, false, true},
      {"own origin, click", top, true, true},
      {"another origin, no click", "https://ads.example", false, false},
      {"another origin, click", "https://ads.example", true, true},
      {"a subdomain is another origin", "https://pay.ostrelpos.com", false, false},
      {"another port is another origin", "https://www.ostrelpos.com:8443", false, false},
      {"unknown origin, no click", std::nullopt, false, false},
      {"unknown origin, click", std::nullopt, true, true},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(may_frame_download(top, each.frame, each.activated), each.allowed) << each.name;
  }
  // Two empty origins are equal as text but must not pass as the page's own origin, so without a
  // click the answer is no.
  EXPECT_FALSE(may_frame_download("", std::string_view(""), false));
}

}  // namespace
}  // namespace qelto
