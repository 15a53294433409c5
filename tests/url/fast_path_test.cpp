// The fast path against the full parser on inputs at its edges: where it must take the input
// and rewrite it (case, port, missing path) and where it must leave the input to the full
// parser (dot segments, bytes to percent-encode, backslashes, hosts it does not handle). Each
// input gives the href the URL Standard gives, through either road.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "src/url/parse_internal.hpp"
#include "src/url/simple_url_fast_path.hpp"
#include "src/url/url.hpp"

namespace qelto::url {
namespace {

struct fast_path_case {
  std::string_view input;
  std::string_view href;  // empty: the parse fails
  bool fast;              // whether the fast path takes it
};

constexpr fast_path_case fast_path_cases[] = {
    // Rewritten by the fast path.
    {"HTTP://EXAMPLE.COM", "http://example.com/", true},
    {"hTtPs://Www.Example.com:443/A?B#C", "https://www.example.com/A?B#C", true},
    {"http://a:0080/", "http://a/", true},
    {"http://a:081", "http://a:81/", true},
    {"ws://a:0?x#y", "ws://a:0/?x#y", true},
    {"wss://a#?x", "wss://a/#?x", true},
    {"ftp://a.b:21/c.d/e..f/g./%41", "ftp://a.b/c.d/e..f/g./%41", true},
    {"http://a/?q=1.2&r=/.&s=%2e", "http://a/?q=1.2&r=/.&s=%2e", true},
    // Left to the full parser.
    {"http://a/b/./c/../d", "http://a/b/d", false},
    {"http://a/b/%2E%2e/c", "http://a/c", false},
    {"http://a/b c?d e#f g", "http://a/b%20c?d%20e#f%20g", false},
    {"http://a/?q='x'#'y'", "http://a/?q=%27x%27#'y'", false},
    {"http://a/x\\y?z\\#w\\", "http://a/x/y?z\\#w\\", false},
    {"http://a/{}^`?{}^`#{}^`", "http://a/%7B%7D%5E%60?{}^`#{}^%60", false},
    {"http://a/\xC3\xA9", "http://a/%C3%A9", false},
    {"\t http://a.example/\n ", "http://a.example/", false},
    {"http://a.exa\tmple:8\n0/", "http://a.example/", false},
    {"http://ex%41mple.com/", "http://example.com/", false},
    {"http://0x7F.1/", "http://127.0.0.1/", false},
    {"http://a.1/", "", false},
    {"http://[::1]:8/", "http://[::1]:8/", false},
    {"http://u:p@a/", "http://u:p@a/", false},
    {"http://a:/", "http://a/", false},
    {"http://a:65536/", "", false},
    {"http://a:8x/", "", false},
    {"http:///a", "http://a/", false},
    {"http://", "", false},
    {"http://a<b/", "", false},
    {"HTTPS:a/b", "https://a/b", false},
    {"httpx://a/", "httpx://a/", false},
};

TEST(FastPath, AgreesWithTheFullParserAtItsEdges) {
  for (const auto& test : fast_path_cases) {
    SCOPED_TRACE(std::string(test.input));
    EXPECT_EQ(scan_simple_url(test.input).has_value(), test.fast);
    const parse_result result = parse(test.input);
    const parse_result full = parse_without_fast_path(test.input);
    ASSERT_EQ(result.ok(), !test.href.empty());
    ASSERT_EQ(full.ok(), result.ok());
    if (!result.ok()) {
      EXPECT_EQ(result.error().name, full.error().name);
      continue;
    }
    const url& a = result.value();
    const url& b = full.value();
    EXPECT_EQ(a.href(), test.href);
    EXPECT_EQ(b.href(), test.href);
    EXPECT_EQ(a.protocol(), b.protocol());
    EXPECT_EQ(a.username(), b.username());
    EXPECT_EQ(a.password(), b.password());
    EXPECT_EQ(a.host(), b.host());
    EXPECT_EQ(a.hostname(), b.hostname());
    EXPECT_EQ(a.port(), b.port());
    EXPECT_EQ(a.port_number(), b.port_number());
    EXPECT_EQ(a.pathname(), b.pathname());
    EXPECT_EQ(a.search(), b.search());
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.get_origin().serialize(), b.get_origin().serialize());
  }
}

// A megabyte of ":" inside brackets: the host state reads it in one linear scan and the IPv6
// parser refuses it (the time this takes is measured in bench/url).
TEST(FastPath, ALongBracketedHostFailsInTheIpv6Parser) {
  const std::string input = "http://[" + std::string(std::size_t{1} << 20, ':') + "]/";
  const parse_result result = parse(input);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().name, "IPv6-multiple-compression");
}

}  // namespace
}  // namespace qelto::url
