/*
 * Pins down the JSON reader and writer together. Accepted texts are read, written in canonical
 * form and read again; refused texts must give no value and one exact error name. Separate tests
 * cover the limits on nesting and length, and the writer's promise that a string with control
 * characters or broken UTF-8 still comes out as valid JSON.
 */
#include "src/json/reader.hpp"
#include "src/json/value.hpp"
#include "src/json/writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qelto::json {
namespace {

// Texts the reader accepts, with their canonical form as the writer prints it.
struct accepted_case {
  std::string_view text;
  std::string_view canonical;
};

// Numbers lose their spelling but not their value: 12.5e-1 is printed as 1.25, and -0 keeps its
// sign. Members stay in the order they were read, so b comes before a in the last row.
const accepted_case accepted_cases[] = {
    {"null", "null"},
    {" \t\r\n true \n", "true"},
    {"false", "false"},
    {"0", "0"},
    {"-0", "-0"},
    {"12.5e-1", "1.25"},
    {"1E+2", "100"},
    {"9007199254740991", "9007199254740991"},
    {R"("")", R"("")"},
    {R"("a\"b\\c\/d\b\f\n\r\t")", R"("a\"b\\c/d\u0008\u000c\u000a\u000d\u0009")"},
    {R"("\u00e9\u20AC")", "\"\xC3\xA9\xE2\x82\xAC\""},
    {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
    {"\"\xF0\x9F\x98\x80 \xE2\x82\xAC\"", "\"\xF0\x9F\x98\x80 \xE2\x82\xAC\""},
    {"[]", "[]"},
    {"{}", "{}"},
    {R"( [ 1 , [ ] , { "a" : null } ] )", R"([1,[],{"a":null}])"},
    {R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
};

TEST(JsonReader, AcceptsAndWritesCanonically) {
  for (const accepted_case& c : accepted_cases) {
    const read_result result = read(c.text);
    ASSERT_TRUE(result.parsed) << c.text << ": " << result.error;
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(write(*result.parsed), c.canonical) << c.text;
    // The canonical text must read back to an equal value, so writing loses nothing even where the
    // spelling changed.
    const read_result again = read(write(*result.parsed));
    ASSERT_TRUE(again.parsed) << c.text;
    EXPECT_EQ(*again.parsed, *result.parsed) << c.text;
  }
}

struct refused_case {
  std::string_view text;
  std::string_view error;
};

// The error depends on where reading stops. "01" is a complete number 0 followed by a stray 1,
// hence trailing-characters, while "nul" starts like a literal and fails inside it. The raw string
// with a single backslash ends right after it, so the string is unterminated and the escape is not
// the fault named.
const refused_case refused_cases[] = {
    {"", "unexpected-end"},
    {"   ", "unexpected-end"},
    {"nul", "invalid-literal"},
    {"True", "unexpected-character"},
    {"undefined", "unexpected-character"},
    {"1 2", "trailing-characters"},
    {"{} x", "trailing-characters"},
    {"01", "trailing-characters"},
    {"-", "invalid-number"},
    {"-a", "invalid-number"},
    {"1.", "invalid-number"},
    {".5", "unexpected-character"},
    {"1e", "invalid-number"},
    {"+1", "unexpected-character"},
    {"1e400", "number-out-of-range"},
    {"NaN", "unexpected-character"},
    {R"("abc)", "unterminated-string"},
    {R"("\)", "unterminated-string"},
    {"\"a\nb\"", "control-character-in-string"},
    {R"("\x41")", "invalid-escape"},
    {R"("\u12G4")", "invalid-escape"},
    {R"("\u12")", "invalid-escape"},
    {R"("\ud800")", "lone-surrogate"},
    {R"("\ud800\u0041")", "lone-surrogate"},
    {R"("\udc00")", "lone-surrogate"},
    {"\"\xC0\x80\"", "invalid-utf8"},      // overlong
    {"\"\xED\xA0\x80\"", "invalid-utf8"},  // encoded surrogate
    {"\"\xF4\x90\x80\x80\"", "invalid-utf8"},
    {"\"\xE2\x82\"", "invalid-utf8"},
    {"\"\xFF\"", "invalid-utf8"},
    {"[1,]", "unexpected-character"},
    {"[1 2]", "expected-comma-or-end"},
    {"[", "unexpected-end"},
    {R"({"a" 1})", "expected-colon"},
    {R"({"a":1,})", "expected-member-name"},
    {R"({a:1})", "expected-member-name"},
    {R"({"a":1,"a":2})", "duplicate-member-name"},
    {R"({"a":1)", "unexpected-end"},
    {"/* c */ 1", "unexpected-character"},
};

TEST(JsonReader, RefusesWithTheFaultsName) {
  for (const refused_case& c : refused_cases) {
    const read_result result = read(c.text);
    EXPECT_FALSE(result.parsed) << c.text;
    EXPECT_EQ(result.error, c.error) << c.text;
  }
}

TEST(JsonReader, NestingIsLimited) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_TRUE(read(nested(max_depth)).parsed);
  EXPECT_EQ(read(nested(max_depth + 1)).error, "too-deep");
  // These brackets are never closed, yet the answer is too-deep and not unexpected-end: the limit
  // has to apply while opening, long before the text runs out.
  EXPECT_EQ(read(std::string(100000, '[')).error, "too-deep");
  std::string objects;
  // The loop includes max_depth itself, which opens one object more than the limit; objects count
  // towards the depth as arrays do.
  for (std::size_t i = 0; i <= max_depth; ++i) objects += R"({"a":)";
  EXPECT_EQ(read(objects).error, "too-deep");
}

TEST(JsonReader, LongTextsAreRefusedUnread) {
  // With its two quotes the text is two bytes over the limit. It is otherwise a well-formed
  // string, so only its length can be the reason for refusal.
  std::string text = "\"" + std::string(max_text_bytes, 'a') + "\"";
  EXPECT_EQ(read(text).error, "text-too-long");
}

TEST(JsonWriter, StringsAreAlwaysValidJson) {
  std::string out;
  // The length 7 is given because the text contains a NUL. In this call DEL (7F) is written as it
  // is, since JSON requires escapes only below 20 hex.
  append_string(out, std::string_view("a\0b\x1F\x7F\"\\", 7));
  EXPECT_EQ(out, R"("a\u0000b\u001f)"
                 "\x7F"
                 R"(\"\\")");
  out.clear();
  append_string(out, "ok \xC3\xA9, bad \xC3 and \xFF\xFE, surrogate \xED\xA0\x80.");
  EXPECT_EQ(out,
            "\"ok \xC3\xA9, bad \\ufffd and \\ufffd\\ufffd, surrogate "
            "\\ufffd\\ufffd\\ufffd.\"");
  EXPECT_TRUE(read(out).parsed);
}

}  // namespace
}  // namespace qelto::json
