/*
 * Table tests for two conversions: UTF-16 to UTF-8, and the repair of UTF-8 that may be
 * ill-formed. Neither reports an error: what cannot be decoded becomes U+FFFD and the text around
 * it is kept.
 */
#include "src/handoff/utf8.hpp"

#include <gtest/gtest.h>

#include "src/text/utf8.hpp"

namespace qelto::handoff {
namespace {

struct utf16_case {
  std::u16string input;
  std::string expected;
};

TEST(Utf16ToUtf8, EncodesEveryLengthAndReplacesUnpairedSurrogates) {
  // In the row with two high surrogates only the first is replaced. The unit after it is not a low
  // surrogate, so decoding resumes there and D83D DE00 still forms U+1F600.
  const utf16_case cases[] = {
      {u"", ""},
      {u"C:\\Users\\a", "C:\\Users\\a"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t{0xD83D}), "\xEF\xBF\xBD"},                  // lone high
      {std::u16string(1, char16_t{0xDE00}) + u"x", "\xEF\xBF\xBDx"},          // lone low
      {std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}},  // high, pair
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed
      {std::u16string(1, char16_t{0}), std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8(c.input), c.expected) << ::testing::PrintToString(c.expected);
  }
}

struct lossy_case {
  std::string input;
  std::string expected;
};

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  // F0 9F 98 could still begin a valid character, so its three bytes share one replacement. E0
  // does not allow 80 as its second byte, so E0 is replaced alone and each 80 is then a stray:
  // three replacements.
  const lossy_case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\x80z", "a" + fffd + "z"},                     // lone continuation byte
      {"\xC0\xAF", fffd + fffd},                        // overlong lead, then a continuation
      {"\xE0\x80\x80", fffd + fffd + fffd},             // overlong three-byte form
      {"\xED\xA0\x80", fffd + fffd + fffd},             // encoded surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd},                           // truncated at the end: one replacement
      {"\xF0\x9F\x98x", fffd + "x"},                    // broken by ASCII, which is kept
      {"\xE2\x82", fffd},
      {"\xFF", fffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::decode_utf8_lossy(c.input), c.expected) << ::testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace qelto::handoff
