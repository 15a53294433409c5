// Origins: tuple or opaque, blob URLs through the URL in their path, and equality as the
// navigation policy compares them.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "src/url/url.hpp"

namespace qelto::url {
namespace {

// Parses input and moves the url out of the result. EXPECT_TRUE records a failure but does not
// return, and a function with a return value cannot use ASSERT_TRUE, so pass only inputs that
// parse.
url must_parse(std::string_view input) {
  parse_result result = parse(input);
  EXPECT_TRUE(result.ok()) << input << ": " << result.error().name;
  return std::move(result).value();
}

// The text "null" marks an opaque origin: the test derives the expected is_opaque() from it, so a
// row needs no separate flag.
struct origin_case {
  std::string_view input;
  std::string_view serialized;
};

// Default ports drop out of the origin: 443 for https, 80 for http and 21 for ftp, while 8443 and
// 81 stay. A blob URL's path is parsed rather than copied, so 127.1 becomes 127.0.0.1. Only an
// http or https URL inside a blob gives a tuple here; ftp, ws, file and a nested blob give an
// opaque origin.
constexpr origin_case origin_cases[] = {
    {"https://www.ostrel.example/app?x#y", "https://www.ostrel.example"},
    {"https://www.ostrel.example:443/", "https://www.ostrel.example"},
    {"https://www.ostrel.example:8443/", "https://www.ostrel.example:8443"},
    {"HTTP://User:Pw@WWW.Ostrel.Example:80/", "http://www.ostrel.example"},
    {"ws://h:81/", "ws://h:81"},
    {"wss://[::1]/", "wss://[::1]"},
    {"ftp://h:21/", "ftp://h"},
    {"blob:https://www.ostrel.example/0b6c", "https://www.ostrel.example"},
    {"blob:https://WWW.OSTREL.example:8443/0b6c", "https://www.ostrel.example:8443"},
    {"blob:http://127.1/x", "http://127.0.0.1"},
    {"blob:blob:https://www.ostrel.example/x", "null"},
    {"blob:file:///x", "null"},
    {"blob:ftp://h/x", "null"},
    {"blob:ws://h/x", "null"},
    {"blob:not a url", "null"},
    {"blob:", "null"},
    {"file:///etc/hosts", "null"},
    {"data:text/plain,x", "null"},
    {"about:blank", "null"},
    {"mailto:a@b.example", "null"},
    {"qelto://qelto.localhost/index.html", "null"},
};

TEST(Origin, SerializesAsTheUrlStandardDefines) {
  for (const auto& test : origin_cases) {
    SCOPED_TRACE(test.input);
    const url parsed = must_parse(test.input);
    EXPECT_EQ(parsed.get_origin().serialize(), test.serialized);
    EXPECT_EQ(parsed.get_origin().is_opaque(), test.serialized == "null");
  }
}

TEST(Origin, TuplesCompareBySchemeHostAndPort) {
  const url start = must_parse("https://www.ostrel.example/");
  struct comparison {
    std::string_view target;
    bool same;
  };
  // Credentials, path, query and fragment play no part in the comparison, and an explicit :443
  // equals the default. A different scheme, port or subdomain is enough to differ. The nested blob
  // has an opaque origin, which equals nothing.
  const comparison comparisons[] = {
      {"https://www.ostrel.example/path?q#f", true},
      {"https://www.ostrel.example:443/", true},
      {"https://user:pw@WWW.OSTREL.EXAMPLE/", true},
      {"blob:https://www.ostrel.example/uuid", true},
      {"http://www.ostrel.example/", false},
      {"https://www.ostrel.example:444/", false},
      {"https://ostrel.example/", false},
      {"blob:http://www.ostrel.example/uuid", false},
      {"blob:blob:https://www.ostrel.example/uuid", false},
  };
  for (const auto& test : comparisons) {
    SCOPED_TRACE(test.target);
    EXPECT_EQ(must_parse(test.target).get_origin() == start.get_origin(), test.same);
  }
}

// Opaque origins all serialize to "null", so comparing serialized texts would call two unrelated
// ones equal. The comparison has to be made on the origin objects.
TEST(Origin, AnOpaqueOriginEqualsNothingNotEvenItself) {
  const url data = must_parse("data:,x");
  const origin opaque = data.get_origin();
  EXPECT_FALSE(opaque == opaque);
  EXPECT_FALSE(opaque == must_parse("data:,x").get_origin());
  EXPECT_FALSE(opaque == must_parse("https://a/").get_origin());
  EXPECT_FALSE(origin() == origin());
}

TEST(Origin, ACopiedUrlKeepsItsComponentsAndOrigin) {
  std::optional<url> original = must_parse("blob:https://www.ostrel.example:8443/uuid#f");
  const url copy = *original;
  // Destroying the source before the copy is read shows that the copy does not depend on the
  // original's storage.
  original.reset();
  EXPECT_EQ(copy.href(), "blob:https://www.ostrel.example:8443/uuid#f");
  // For a blob URL the whole inner URL is an opaque path, without the fragment. The url itself
  // therefore has no host, although its origin has one.
  EXPECT_EQ(copy.pathname(), "https://www.ostrel.example:8443/uuid");
  EXPECT_EQ(copy.get_origin().serialize(), "https://www.ostrel.example:8443");
  EXPECT_TRUE(copy.has_opaque_path());
  EXPECT_FALSE(copy.has_host());
}

TEST(Origin, AParseAgainstABaseReadsTheBaseOnly) {
  const url base = must_parse("https://u:p@www.ostrel.example:8443/a/b?q#f");
  struct relative_case {
    std::string_view input;
    std::string_view href;
  };
  // The input "c" replaces only the last segment b. "?r" drops the old fragment, "#g" keeps the
  // query, and "//other/x" drops the base's credentials and port along with its host. For
  // "../../../x" b is removed first, then the first ".." removes a and the other two stop at the
  // root, which leaves /x.
  const relative_case cases[] = {
      {"c", "https://u:p@www.ostrel.example:8443/a/c"},
      {"#g", "https://u:p@www.ostrel.example:8443/a/b?q#g"},
      {"?r", "https://u:p@www.ostrel.example:8443/a/b?r"},
      {"//other/x", "https://other/x"},
      {"../../../x", "https://u:p@www.ostrel.example:8443/x"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.input);
    const parse_result result = parse(test.input, base);
    ASSERT_TRUE(result.ok()) << result.error().name;
    EXPECT_EQ(result.value().href(), test.href);
  }
  EXPECT_EQ(base.href(), "https://u:p@www.ostrel.example:8443/a/b?q#f");
}

}  // namespace
}  // namespace qelto::url
