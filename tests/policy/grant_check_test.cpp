#include "src/policy/grant_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "src/json/reader.hpp"

namespace qelto::policy {
namespace {

constexpr std::string_view remote_page = "https://www.ostrelpos.com/sales";
constexpr std::string_view local_page = "qelto://qelto.localhost/index.html";

struct grant_case {
  std::string_view command;
  std::string_view args;  // JSON object text
  std::string_view page = remote_page;
  std::string_view window = "main";
  std::string_view webview = "main";
  // The address handed to the system when granted, else the refusal text.
  std::string expected;
  bool granted = false;
};

grant_case granted(std::string_view args, std::string address,
                   std::string_view page = remote_page) {
  return {"opener.open_url", args, page, "main", "main", std::move(address), true};
}

const grant_case grant_cases[] = {
    // The one grant, from hosted and built-in pages, for the four hand-off schemes.
    granted(R"({"url":"https://example.com/a"})", "https://example.com/a"),
    granted(R"({"url":"http://example.com/"})", "http://example.com/", local_page),
    granted(R"({"url":"mailto:till@example.com"})", "mailto:till@example.com",
            "https://qelto.localhost/index.html"),
    granted(R"({"url":"tel:+15550100"})", "tel:+15550100", "http://qelto.localhost/"),
    granted(R"({"url":"HTTPS://EXAMPLE.com/a/../b"})", "https://example.com/b"),
    granted(R"({"url":"https://example.com/","extra":1})", "https://example.com/"),
    // Other schemes, missing or malformed `url`.
    {"opener.open_url", R"({"url":"ftp://example.com/"})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"j({"url":"javascript:alert(1)"})j", local_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"file:///etc/passwd"})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"data:text/html,x"})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"qelto://qelto.localhost/index.html"})", remote_page, "main",
     "main", "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"/relative"})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"https://exa mple.com/"})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":7})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"href":"https://example.com/"})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({})", remote_page, "main", "main",
     "Command opener.open_url not allowed by ACL"},
    // From another window or web view, or a page whose address does not parse.
    {"opener.open_url", R"({"url":"https://example.com/"})", remote_page, "other", "main",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"https://example.com/"})", remote_page, "main", "other",
     "Command opener.open_url not allowed by ACL"},
    {"opener.open_url", R"({"url":"https://example.com/"})", "not a page", "main", "main",
     "Command opener.open_url not allowed by ACL"},
    // Every other service command.
    {"opener.open_path", R"({"path":"/etc"})", local_page, "main", "main",
     "Command opener.open_path not allowed by ACL"},
    {"opener.reveal_item_in_dir", R"({})", remote_page, "main", "main",
     "Command opener.reveal_item_in_dir not allowed by ACL"},
    {"app.version", R"({})", local_page, "main", "main", "Command app.version not allowed by ACL"},
    {"event.listen", R"({"event":"x"})", remote_page, "main", "main",
     "Command event.listen not allowed by ACL"},
    {"window.close", R"({})", remote_page, "main", "main",
     "Command window.close not allowed by ACL"},
    {"webview.set_size", R"({})", remote_page, "main", "main",
     "Command webview.set_size not allowed by ACL"},
    // Names that carry no service.
    {"greet", R"({})", remote_page, "main", "main", "Command greet not found"},
    {"billing.charge", R"({})", local_page, "main", "main", "Command billing.charge not found"},
    {"opener.", R"({})", remote_page, "main", "main", "Command opener. not found"},
    {"OPENER.open_url", R"({"url":"https://example.com/"})", remote_page, "main", "main",
     "Command OPENER.open_url not found"},
    {"open_url", R"({"url":"https://example.com/"})", remote_page, "main", "main",
     "Command open_url not found"},
    {"", R"({})", remote_page, "main", "main", "Command  not found"},
};

TEST(GrantCheck, Table) {
  for (const grant_case& c : grant_cases) {
    const json::read_result args = json::read(c.args);
    ASSERT_TRUE(args.parsed) << c.args;
    const grant_decision decision =
        check_grant(c.command, std::get<json::object>(args.parsed->data), page_origin_of(c.page),
                    c.window, c.webview);
    const std::string label = std::string(c.command) + " " + std::string(c.args) + " from " +
                              std::string(c.page) + " in " + std::string(c.window) + "/" +
                              std::string(c.webview);
    if (c.granted) {
      ASSERT_TRUE(std::holds_alternative<open_url_call>(decision)) << label;
      EXPECT_EQ(std::get<open_url_call>(decision).address, c.expected) << label;
    } else {
      ASSERT_TRUE(std::holds_alternative<call_refusal>(decision)) << label;
      EXPECT_EQ(std::get<call_refusal>(decision).text, c.expected) << label;
    }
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
