// The failure a parse returns names the URL Standard's validation error that ended it (the WPT
// data checks only that parsing fails).
#include <gtest/gtest.h>

#include <string_view>

#include "src/url/url.hpp"

namespace qelto::url {
namespace {

// One row of the table: parsing input, against base when there is one, must fail with exactly this
// name. The views point at string literals, which live as long as the program.
struct failure_case {
  std::string_view input;
  std::string_view base;  // empty: no base
  std::string_view name;
};

// Neighbouring rows mark the border between two names. Port 65536 is one above the 16-bit maximum
// and is out of range, while 8a holds a non-digit and is invalid. In the IPv4 rows 256 does not
// fit one octet, and 4294967296 is 2^32, one more than a single-part address can hold.
constexpr failure_case failure_cases[] = {
    {"www.example.com", "", "missing-scheme-non-relative-URL"},
    {"", "", "missing-scheme-non-relative-URL"},
    {"x", "mailto:a@b", "missing-scheme-non-relative-URL"},
    {"http://", "", "host-missing"},
    {"https://user@/x", "", "host-missing"},
    {"http://:80/", "", "host-missing"},
    {"http://h:65536/", "", "port-out-of-range"},
    {"http://h:99999999999999999999/", "", "port-out-of-range"},
    {"http://h:8a/", "", "port-invalid"},
    {"foo://a b/", "", "host-invalid-code-point"},
    {"http://a<b/", "", "domain-invalid-code-point"},
    {"http://a%25b/", "", "domain-invalid-code-point"},
    {"http://\xE2\x80\x8D.example/", "", "domain-to-ASCII"},
    {"http://%ef%bf%bd/", "", "domain-to-ASCII"},
    {"http://[::1/", "", "IPv6-unclosed"},
    {"http://[:1]/", "", "IPv6-invalid-compression"},
    {"http://[1::2::3]/", "", "IPv6-multiple-compression"},
    {"http://[1:2:3:4:5:6:7:8:9]/", "", "IPv6-too-many-pieces"},
    {"http://[1:2:3]/", "", "IPv6-too-few-pieces"},
    {"http://[1:g::]/", "", "IPv6-invalid-code-point"},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]/", "", "IPv4-in-IPv6-too-many-pieces"},
    {"http://[::1.2.3]/", "", "IPv4-in-IPv6-too-few-parts"},
    {"http://[::1.2.3.256]/", "", "IPv4-in-IPv6-out-of-range-part"},
    {"http://[::1.02.3.4]/", "", "IPv4-in-IPv6-invalid-code-point"},
    {"http://1.2.3.4.5/", "", "IPv4-too-many-parts"},
    {"http://1.2.x.4/", "", "IPv4-non-numeric-part"},
    {"http://256.1.1.1/", "", "IPv4-out-of-range-part"},
    {"http://1.2.3.256/", "", "IPv4-out-of-range-part"},
    {"http://4294967296/", "", "IPv4-out-of-range-part"},
};

TEST(FailureNames, EachFaultIsNamedAfterItsValidationError) {
  for (const auto& test : failure_cases) {
    SCOPED_TRACE(test.input);
    // A row without a base still parses about:blank here, so base holds a value in every pass; the
    // parse below then leaves it out and calls the one-argument overload.
    const parse_result base = parse(test.base.empty() ? "about:blank" : test.base);
    ASSERT_TRUE(base.ok());
    const parse_result result =
        test.base.empty() ? parse(test.input) : parse(test.input, base.value());
    // The message is evaluated only when the assertion fails, which means the parse succeeded.
    // That matters because value() on a failed parse ends the process.
    ASSERT_FALSE(result.ok()) << result.value().href();
    EXPECT_EQ(result.error().name, test.name);
  }
}

TEST(FailureNames, ASuccessIsNotAFailure) {
  const parse_result result = parse("https://www.ostrel.example/");
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(static_cast<bool>(result));
  // error() may also be called on a success, where its name is empty.
  EXPECT_TRUE(result.error().name.empty());
}

TEST(FailureNames, ValueOfAFailureEndsTheProcess) {
  const parse_result result = parse("no scheme");
  // The text is a regular expression matched against what the dying child process writes to
  // stderr, hence the escaped parentheses.
  EXPECT_DEATH(static_cast<void>(result.value()), "value\\(\\) called on a failed parse");
}

}  // namespace
}  // namespace qelto::url
