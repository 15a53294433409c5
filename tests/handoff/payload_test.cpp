/*
 * Checks the launch payload in both directions. The encoder joins a UTF-16 directory and its
 * arguments into one UTF-8 string with NUL separators. The decoder picks the NUL form or the older
 * pipe form from the message id and returns a launch, or nothing for an id it does not know.
 * Further tests pass null data and buffers cut at each length, because the decoder has to stay
 * within the size it is given.
 */
#include "src/handoff/payload.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace qelto::handoff {
namespace {

using namespace std::string_literals;

TEST(EncodePayload, WorkingDirectoryThenNulBeforeEachArgument) {
  // The s suffix keeps the embedded NULs, where a C string would end after the directory. The two
  // NULs in a row enclose the empty second argument.
  EXPECT_EQ(encode_payload(u"C:\\work", {u"C:\\Ostrel.exe", u"", u"https://x.test/\u00e9"}),
            "C:\\work\0C:\\Ostrel.exe\0\0https://x.test/\xC3\xA9"s);
  // Without arguments there is no separator either, so an empty directory gives an empty payload.
  EXPECT_EQ(encode_payload(u"", {}), "");
  // An unpaired surrogate in an argument arrives as U+FFFD rather than breaking the payload.
  EXPECT_EQ(encode_payload(u"d", {std::u16string(1, char16_t{0xD800})}), "d\0\xEF\xBF\xBD"s);
}

TEST(DecodeMessage, RoundTripsWhatTheSenderEncodes) {
  const std::string payload = encode_payload(u"C:\\w", {u"C:\\Ostrel.exe", u"a b", u""});
  const auto decoded = decode_message(message_id, payload.data(), payload.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (launch{"C:\\w", {"C:\\Ostrel.exe", "a b", ""}}));
}

struct message_case {
  const char* name;
  std::uintptr_t dw_data;
  std::string bytes;
  // Holds no value when the message must be refused; an empty launch is a valid answer and differs
  // from that.
  std::optional<launch> expected;
};

TEST(DecodeMessage, BothFormsAndTheirEdges) {
  const std::string fffd = "\xEF\xBF\xBD";
  const message_case cases[] = {
      {"empty 1543", message_id, "", launch{"", {}}},
      {"only a working directory", message_id, "C:\\", launch{"C:\\", {}}},
      {"two separators in a row", message_id, "d\0a\0\0b"s, launch{"d", {"a", "", "b"}}},
      {"trailing separator", message_id, "d\0a\0"s, launch{"d", {"a", ""}}},
      {"pipe is no separator in 1543", message_id, "d\0a|b"s, launch{"d", {"a|b"}}},
      {"invalid UTF-8", message_id, "d\0\xC3("s, launch{"d", {fffd + "("}}},
      {"legacy form", legacy_message_id, "C:\\w|C:\\Ostrel.exe|x",
       launch{"C:\\w", {"C:\\Ostrel.exe", "x"}}},
      {"legacy stops at the first NUL", legacy_message_id, "d|a\0|b"s, launch{"d", {"a"}}},
      {"legacy empty", legacy_message_id, "", launch{"", {}}},
      {"legacy empty argument", legacy_message_id, "d||", launch{"d", {"", ""}}},
      {"unknown dwData", 1544, "d\0a"s, std::nullopt},
      {"zero dwData", 0, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_message(c.dw_data, c.bytes.data(), c.bytes.size()), c.expected) << c.name;
  }
}

// Null data counts as an empty launch and is not refused, although the size claims 64 bytes.
TEST(DecodeMessage, NullDataReadsNothingWhateverTheSize) {
  EXPECT_EQ(decode_message(message_id, nullptr, 64), (launch{"", {}}));
  EXPECT_EQ(decode_message(legacy_message_id, nullptr, 64), (launch{"", {}}));
}

// Each buffer is exactly cbData long, so reading one byte past it shows up under ASan; the legacy
// form has no NUL inside it here and must still stop at the end.
TEST(DecodeMessage, ReadsOnlyWithinTheDeclaredSize) {
  const std::string text = "d|a|bc";
  // The text has no NUL, so the current form takes each prefix whole as the directory. In the
  // legacy form size 2 gives "d|", which is directory d and one empty argument.
  for (std::size_t size = 0; size <= text.size(); ++size) {
    auto exact = std::make_unique<char[]>(size);
    std::memcpy(exact.get(), text.data(), size);
    const auto legacy = decode_message(legacy_message_id, exact.get(), size);
    const auto current = decode_message(message_id, exact.get(), size);
    ASSERT_TRUE(legacy && current);
    std::string rejoined = legacy->working_directory;
    for (const std::string& argument : legacy->arguments) rejoined += "|" + argument;
    EXPECT_EQ(rejoined, text.substr(0, size));
    EXPECT_EQ(current->working_directory, text.substr(0, size));
  }
  // A size that cuts a multi-byte character: the part inside becomes U+FFFD, nothing beyond.
  const std::string euro = "d\0\xE2\x82\xAC"s;
  // Four bytes hold d, the NUL and two of the euro sign's three bytes; that cut pair gives one
  // U+FFFD, not two.
  EXPECT_EQ(decode_message(message_id, euro.data(), 4), (launch{"d", {"\xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace qelto::handoff
