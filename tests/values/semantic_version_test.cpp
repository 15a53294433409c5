/*
 * Checks that a version text is split into three numbers, a pre-release and build metadata, and
 * that a malformed text is refused with a reason. The parser returns a variant of the version or
 * an error, and each test asks for the alternative it expects with std::get_if. Reasons are
 * compared word for word, so rewording one in the parser means changing the table here.
 */
#include "src/values/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using qelto::values::parse_semantic_version;
using qelto::values::semantic_version;
using qelto::values::semantic_version_error;

TEST(SemanticVersion, ParsesValidTexts) {
  // Hyphens after the plus sign belong to the build metadata, as in
  // 1.0.0+21AF26D3----117B344092BD, so that text has no pre-release. A leading zero is allowed in
  // 0alpha, which is not all digits, and in build metadata such as 001. The last row is 2^64 - 1,
  // the largest number that fits.
  const struct {
    std::string_view text;
    semantic_version expected;
  } cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-alpha-a.b-c", {1, 0, 0, "alpha-a.b-c", ""}},
      {"1.0.0-0alpha", {1, 0, 0, "0alpha", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
      {"1.0.0-rc.1+build.1-x", {1, 0, 0, "rc.1", "build.1-x"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    const auto result = parse_semantic_version(c.text);
    const auto* version = std::get_if<semantic_version>(&result);
    // std::get runs only if the assertion fails, when the variant holds the error; on a success it
    // would throw.
    ASSERT_NE(version, nullptr) << c.text << ": "
                                << std::get<semantic_version_error>(result).reason;
    EXPECT_EQ(*version, c.expected) << c.text;
  }
}

TEST(SemanticVersion, RefusesInvalidTextsWithTheirReason) {
  const struct {
    std::string_view text;
    std::string_view reason;
  } cases[] = {
      {"", "version core is not major.minor.patch"},
      {"1", "version core is not major.minor.patch"},
      {"1.2", "version core is not major.minor.patch"},
      {"1.2.3.4", "patch version is not a number"},
      {"01.1.1", "major version has a leading zero"},
      {"1.01.1", "minor version has a leading zero"},
      {"1.1.01", "patch version has a leading zero"},
      {".1.1", "major version is empty"},
      {"1..1", "minor version is empty"},
      {"1.1.", "patch version is empty"},
      {"v1.2.3", "major version is not a number"},
      {"1.2.3 ", "patch version is not a number"},
      {"-1.2.3", "version core is not major.minor.patch"},
      {"1.2.3-", "pre-release is empty"},
      {"1.2.3+", "build metadata is empty"},
      {"1.2.3-alpha..1", "pre-release has an empty identifier"},
      {"1.2.3-alpha.", "pre-release has an empty identifier"},
      {"1.2.3-01", "pre-release has a numeric identifier with a leading zero"},
      {"1.2.3-alpha_beta", "pre-release has a character other than [0-9A-Za-z-]"},
      {"1.2.3+build+1", "build metadata has a character other than [0-9A-Za-z-]"},
      {"1.2.3+a..b", "build metadata has an empty identifier"},
      {"18446744073709551616.0.0", "major version does not fit in 64 bits"},
  };
  for (const auto& c : cases) {
    const auto result = parse_semantic_version(c.text);
    const auto* error = std::get_if<semantic_version_error>(&result);
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(error, nullptr) << '"' << c.text << "\" parsed";
    EXPECT_EQ(error->reason, c.reason) << '"' << c.text << '"';
  }
}

}  // namespace
