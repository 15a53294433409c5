#include "src/policy/page_bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "src/json/reader.hpp"
#include "tests/policy/recording_application.hpp"

namespace qelto::policy {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct call_case {
  std::string_view call;
  std::string_view page;
  std::string_view window;
  std::string_view answer;  // as the page receives it
  std::vector<std::string> handed_to_system;
};

// Nothing is granted: even the system opener's open-URL command hands nothing over.
const call_case call_cases[] = {
    {R"({"id":7,"cmd":"opener.open_url","args":{"url":"https://example.com/x"}})",
     "https://www.ostrelpos.com/",
     "main",
     R"({"id":7,"ok":false,"error":"Command opener.open_url not allowed by ACL"})",
     {}},
    {R"({"id":8,"cmd":"opener.open_url","args":{"url":"mailto:a@b.c"}})",
     "qelto://qelto.localhost/index.html",
     "main",
     R"({"id":8,"ok":false,"error":"Command opener.open_url not allowed by ACL"})",
     {}},
    {R"({"id":11,"cmd":"window.close","args":{}})",
     "https://www.ostrelpos.com/",
     "main",
     R"({"id":11,"ok":false,"error":"Command window.close not allowed by ACL"})",
     {}},
    {R"({"id":12,"cmd":"say \"hi\"","args":{}})",
     "https://www.ostrelpos.com/",
     "main",
     R"({"id":12,"ok":false,"error":"Command say \"hi\" not found"})",
     {}},
    {R"({"id":13,"cmd":"x"})",
     "https://www.ostrelpos.com/",
     "main",
     R"({"id":13,"ok":false,"error":"Malformed bridge call: invalid-args"})",
     {}},
    {"opener.open_url https://example.com/",
     "https://www.ostrelpos.com/",
     "main",
     R"({"id":null,"ok":false,"error":"Malformed bridge call: unexpected-character"})",
     {}},
};

TEST(PageBridge, AnswersEveryCall) {
  for (const call_case& c : call_cases) {
    test_support::recording_application app;
    const bridge_answer answer =
        answer_bridge_call(c.call, c.page, c.window, c.window, config::grants, app);
    EXPECT_EQ(answer.to_json(), c.answer) << c.call;
    EXPECT_EQ(app.handed_to_system, c.handed_to_system) << c.call;
    EXPECT_TRUE(json::read(answer.to_json()).parsed) << c.call;
    EXPECT_THAT(app.main_window.loaded, IsEmpty());
  }
}

// The check reads the table it is handed: a command granted there passes the check and then
// finds no handler, since the shell runs none.
TEST(PageBridge, ChecksTheTableItIsHanded) {
  const config::grant table[] = {{"window.close", false, true, "main", "main"}};
  const std::string_view call = R"({"id":3,"cmd":"window.close","args":{}})";
  test_support::recording_application app;
  EXPECT_EQ(
      answer_bridge_call(call, "https://www.ostrelpos.com/", "main", "main", table, app).to_json(),
      R"({"id":3,"ok":false,"error":"Command window.close not found"})");
  EXPECT_EQ(
      answer_bridge_call(call, "https://www.ostrelpos.com/", "main", "main", {}, app).to_json(),
      R"({"id":3,"ok":false,"error":"Command window.close not allowed by ACL"})");
  EXPECT_THAT(app.handed_to_system, IsEmpty());
}

TEST(PageBridge, DefaultAnswerIsNoSuccess) {
  EXPECT_EQ(bridge_answer{}.to_json(), R"({"id":null,"ok":false,"error":""})");
}

}  // namespace
}  // namespace qelto::policy
