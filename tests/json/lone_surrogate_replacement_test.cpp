// Reading with lone surrogate escapes replaced, as the web-platform-tests data and
// `qelto-inspect url` need it, and string writing that always reads back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "src/json/reader.hpp"
#include "src/json/value.hpp"
#include "src/json/writer.hpp"

namespace qelto::json {
namespace {

// Reading without these options refuses a lone surrogate escape with an error; with them it
// becomes U+FFFD and reading goes on.
constexpr read_options replacing{.lone_surrogates = lone_surrogate_escapes::replace};

// Drops the error name, so a refused text shows up only as an empty optional.
std::optional<value> parse(std::string_view text) {
  return read(text, replacing).parsed;
}

TEST(JsonText, ReadsNestedDocumentsWithEveryEscape) {
  const auto document = parse(
      R"( [ "c", {"input": "a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "base": null,
           "failure": true, "n": -1.5e2, "list": [] } ] )");
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ(document->as_array().size(), 2u);
  // Refers into the parsed document, which must therefore outlive it.
  const value& object = document->as_array()[1];
  EXPECT_EQ(object.find("input")->as_string(), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(object.find("base")->is_null());
  EXPECT_EQ(object.find("failure")->data, value{true}.data);
  EXPECT_EQ(object.find("n")->data, value{-150.0}.data);
  // A member that does not exist gives a null pointer, unlike "base" above, which exists and holds
  // a JSON null.
  EXPECT_EQ(object.find("missing"), nullptr);
}

TEST(JsonText, ALoneSurrogateEscapeBecomesUFffd) {
  const auto document = parse(R"(["\ud800x", "\udc00", "\ud800\ud83d\ude00", "\ud800\u0041"])");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->as_array()[0].as_string(), "\xEF\xBF\xBDx");
  EXPECT_EQ(document->as_array()[1].as_string(), "\xEF\xBF\xBD");
  // The escape after a lone high surrogate is read on its own.
  EXPECT_EQ(document->as_array()[2].as_string(), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
  EXPECT_EQ(document->as_array()[3].as_string(),
            "\xEF\xBF\xBD"
            "A");
}

TEST(JsonText, RefusesMalformedDocuments) {
  for (const char* text : {"", "[", "[1,]", "{\"a\" 1}", "\"\\x\"", "\"a\nb\"", "[] []", "nul",
                           "\"\\u12\"", "\"\\ud800\\u12\""}) {
    SCOPED_TRACE(text);
    const read_result result = read(text, replacing);
    EXPECT_FALSE(result.parsed.has_value());
    EXPECT_FALSE(result.error.empty());
  }
}

TEST(JsonText, WritesStringsThatReadBackUnchanged) {
  const std::string samples[] = {"plain", "q\"b\\s/", std::string("\0\x01\x1f\x7f", 4),
                                 "\t\n\r\b\f", "\xC3\xA9\xF0\x9F\x98\x80"};
  // Both escape styles must give back the same bytes, including NUL and DEL, so the choice affects
  // only the look of the text.
  for (const control_escapes controls : {control_escapes::short_forms, control_escapes::unicode}) {
    for (const std::string& sample : samples) {
      std::string written;
      append_string(written, sample, controls);
      const auto back = parse(written);
      ASSERT_TRUE(back.has_value()) << written;
      EXPECT_EQ(back->as_string(), sample) << written;
    }
  }
  std::string short_forms;
  append_string(short_forms, "\t\n\x01\x7f", control_escapes::short_forms);
  EXPECT_EQ(short_forms, R"("\t\n\u0001\u007f")");
}

TEST(JsonText, WritesIllFormedUtf8AsUFffd) {
  std::string written;
  // The literal is split because a hex escape takes as many hex digits as follow: "\xFFb" would be
  // read as one escape.
  append_string(written,
                "a\xFF"
                "b\xC3");
  EXPECT_EQ(written, R"("a\ufffdb\ufffd")");
}

}  // namespace
}  // namespace qelto::json
