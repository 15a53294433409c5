// The JSON reader and string writer that the WPT tests and `qelto-inspect url` use.
#include <gtest/gtest.h>

#include <string>

#include "src/url/json_text.hpp"

namespace qelto::json {
namespace {

TEST(json_text, reads_nested_documents_with_every_escape) {
  const auto document = parse(
      R"( [ "c", {"input": "a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "base": null,
           "failure": true, "n": -1.5e2, "list": [] } ] )");
  ASSERT_TRUE(document.has_value());
  // The size is asserted before items[1] is read, since indexing past the end would be undefined.
  ASSERT_EQ(document->items.size(), 2u);
  const value& object = document->items[1];
  EXPECT_EQ(object.find("input")->string, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(object.find("base")->is_null());
  EXPECT_TRUE(object.find("failure")->boolean);
  EXPECT_EQ(object.find("n")->number, -150);
  EXPECT_EQ(object.find("missing"), nullptr);
}

// In the first string x stands where the low surrogate should be. Only the escape is replaced, by
// EF BF BD, and x must survive.
TEST(json_text, a_lone_surrogate_escape_becomes_u_fffd) {
  const auto document = parse(R"(["\ud800x", "\udc00"])");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->items[0].string, "\xEF\xBF\xBDx");
  EXPECT_EQ(document->items[1].string, "\xEF\xBF\xBD");
}

TEST(json_text, refuses_malformed_documents) {
  for (const char* text :
       {"", "[", "[1,]", "{\"a\" 1}", "\"\\x\"", "\"a\nb\"", "[] []", "nul", "\"\\u12\""}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parse(text, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

TEST(json_text, writes_strings_that_read_back_unchanged) {
  // The explicit length 4 keeps the leading NUL; built from a plain C string, this sample would be
  // empty.
  const std::string samples[] = {"plain", "q\"b\\s/", std::string("\0\x01\x1f\x7f", 4),
                                 "\t\n\r\b\f", "\xC3\xA9\xF0\x9F\x98\x80"};
  for (const std::string& sample : samples) {
    std::string written;
    append_string(written, sample);
    const auto back = parse(written);
    ASSERT_TRUE(back.has_value()) << written;
    EXPECT_EQ(back->string, sample) << written;
  }
}

TEST(json_text, writes_ill_formed_utf8_as_u_fffd) {
  std::string written;
  // The literal is in two pieces because a hex escape takes every hex digit after it, so "\xFFb"
  // would be read as one escape. FF cannot occur in UTF-8, and C3 is a lead byte whose
  // continuation is cut off by the end.
  append_string(written,
                "a\xFF"
                "b\xC3");
  EXPECT_EQ(written, R"("a\ufffdb\ufffd")");
}

}  // namespace
}  // namespace qelto::json
