#include "src/policy/bridge_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "src/json/reader.hpp"
#include "src/json/writer.hpp"

namespace qelto::policy {
namespace {

TEST(BridgeMessage, ReadsTheThreeMembersInAnyOrder) {
  const bridge_message_read read = read_bridge_message(
      R"( {"args":{"url":"tel:1","n":[1]},"cmd":"opener.open_url","id":9007199254740991} )");
  ASSERT_TRUE(read.message) << read.error;
  EXPECT_EQ(read.message->id, max_message_id);
  EXPECT_EQ(read.message->cmd, "opener.open_url");
  EXPECT_EQ(json::write(json::value{read.message->args}), R"({"url":"tel:1","n":[1]})");
}

struct malformed_case {
  std::string_view text;
  std::optional<std::uint64_t> id;  // still readable for the answer
  std::string_view error;
};

const malformed_case malformed_cases[] = {
    {"", std::nullopt, "unexpected-end"},
    {R"({"id":1,"cmd":"x","args":{})", std::nullopt, "unexpected-end"},
    {R"([1,"x",{}])", std::nullopt, "message-not-an-object"},
    {R"("text")", std::nullopt, "message-not-an-object"},
    {R"({"cmd":"x","args":{}})", std::nullopt, "invalid-id"},
    {R"({"id":-1,"cmd":"x","args":{}})", std::nullopt, "invalid-id"},
    {R"({"id":1.5,"cmd":"x","args":{}})", std::nullopt, "invalid-id"},
    {R"({"id":9007199254740992,"cmd":"x","args":{}})", std::nullopt, "invalid-id"},
    {R"({"id":"1","cmd":"x","args":{}})", std::nullopt, "invalid-id"},
    {R"({"id":null,"cmd":"x","args":{}})", std::nullopt, "invalid-id"},
    {R"({"id":3,"args":{}})", 3, "invalid-cmd"},
    {R"({"id":3,"cmd":7,"args":{}})", 3, "invalid-cmd"},
    {R"({"id":4,"cmd":"x"})", 4, "invalid-args"},
    {R"({"id":4,"cmd":"x","args":null})", 4, "invalid-args"},
    {R"({"id":4,"cmd":"x","args":["url"]})", 4, "invalid-args"},
    {R"({"id":5,"cmd":"x","args":{},"extra":true})", 5, "unexpected-member"},
    {R"({"id":6,"cmd":"x","cmd":"y","args":{}})", std::nullopt, "duplicate-member-name"},
};

TEST(BridgeMessage, RefusesMalformedMessagesKeepingTheIdWhenReadable) {
  for (const malformed_case& c : malformed_cases) {
    const bridge_message_read read = read_bridge_message(c.text);
    EXPECT_FALSE(read.message) << c.text;
    EXPECT_EQ(read.id, c.id) << c.text;
    EXPECT_EQ(read.error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace qelto::policy
