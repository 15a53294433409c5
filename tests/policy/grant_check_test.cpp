#include "src/policy/grant_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

namespace qelto::policy {
namespace {

constexpr std::string_view remote_page = "https://www.ostrelpos.com/sales";
constexpr std::string_view local_page = "qelto://qelto.localhost/index.html";

struct grant_case {
  std::string_view command;
  std::string_view page = remote_page;
  std::string_view window = "main";
  std::string_view webview = "main";
  std::string_view refusal;
};

// The program's table is empty: every call is refused, from built-in and hosted pages alike.
const grant_case refused_cases[] = {
    {"opener.open_url", remote_page, "main", "main", "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", local_page, "main", "main", "Command opener.open_url not allowed by ACL"},
    {"opener.open_path", local_page, "main", "main", "Command opener.open_path not allowed by ACL"},
    {"app.version", local_page, "main", "main", "Command app.version not allowed by ACL"},
    {"event.listen", remote_page, "main", "main", "Command event.listen not allowed by ACL"},
    {"window.close", remote_page, "main", "main", "Command window.close not allowed by ACL"},
    {"webview.set_size", "not a page", "main", "main",
     "Command webview.set_size not allowed by ACL"},
    // Names that carry no service.
    {"greet", remote_page, "main", "main", "Command greet not found"},
    {"billing.charge", local_page, "main", "main", "Command billing.charge not found"},
    {"opener.", remote_page, "main", "main", "Command opener. not found"},
    {"OPENER.open_url", remote_page, "main", "main", "Command OPENER.open_url not found"},
    {"open_url", remote_page, "main", "main", "Command open_url not found"},
    {"", remote_page, "main", "main", "Command  not found"},
};

TEST(GrantCheck, EmptyTableRefusesEverything) {
  EXPECT_TRUE(config::grants.empty());
  for (const grant_case& c : refused_cases) {
    const grant_decision decision =
        check_grant(c.command, page_origin_of(c.page), c.window, c.webview, config::grants);
    ASSERT_TRUE(std::holds_alternative<call_refusal>(decision)) << c.command;
    EXPECT_EQ(std::get<call_refusal>(decision).text, c.refusal) << c.command;
  }
}

// A grant covers one command from one kind of page in exactly its window and web view.
TEST(GrantCheck, LookupMatchesEveryFieldOfAGrant) {
  using config::page_origin_kind;
  const config::grant table[] = {{"window.close", false, true, "main", "main"}};
  const struct {
    std::string_view command;
    page_origin_kind page;
    std::string_view window, webview;
    bool granted;
  } cases[] = {
      {"window.close", page_origin_kind::remote, "main", "main", true},
      {"window.close", page_origin_kind::local, "main", "main", false},
      {"window.close", page_origin_kind::unknown, "main", "main", false},
      {"window.close", page_origin_kind::remote, "other", "main", false},
      {"window.close", page_origin_kind::remote, "main", "other", false},
      {"window.minimize", page_origin_kind::remote, "main", "main", false},
  };
  for (const auto& c : cases) {
    const grant_decision decision = check_grant(c.command, c.page, c.window, c.webview, table);
    EXPECT_EQ(std::holds_alternative<granted_call>(decision), c.granted) << c.command;
  }
}

TEST(GrantCheck, PageOrigin) {
  using config::page_origin_kind;
  EXPECT_EQ(page_origin_of("qelto://qelto.localhost/index.html"), page_origin_kind::local);
  EXPECT_EQ(page_origin_of("qelto://other/x"), page_origin_kind::local);
  EXPECT_EQ(page_origin_of("https://qelto.localhost/index.html"), page_origin_kind::local);
  EXPECT_EQ(page_origin_of("http://QELTO.localhost:81/"), page_origin_kind::local);
  EXPECT_EQ(page_origin_of("https://www.ostrelpos.com/"), page_origin_kind::remote);
  EXPECT_EQ(page_origin_of("https://qelto.localhost.evil.com/"), page_origin_kind::remote);
  EXPECT_EQ(page_origin_of("about:blank"), page_origin_kind::remote);
  EXPECT_EQ(page_origin_of(""), page_origin_kind::unknown);
}

}  // namespace
}  // namespace qelto::policy
