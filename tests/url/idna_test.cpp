// toascii.json and IdnaTestV2.json from the web-platform-tests: domain to ASCII, run through the
// host parser as the WPT harness does (new URL("https://" + input + "/x")).
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "src/json/writer.hpp"
#include "src/url/domain_to_ascii.hpp"
#include "src/url/domain_to_ascii_backend.hpp"
#include "src/url/url.hpp"
#include "tests/url/wpt_data.hpp"

namespace qelto::url {
namespace {

// A Unicode version as major * 100 + minor: "16.0" is 1600.
int unicode_version(const std::string& text) {
  int major = 0;
  int minor = 0;
  return std::sscanf(text.c_str(), "%d.%d", &major, &minor) == 2 ? major * 100 + minor : -1;
}

// The Unicode version of ICU's UTS #46 tables (15.0 in ICU 72, 16.0 in ICU 76).
int icu_unicode_version() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  return version[0] * 100 + version[1];
}

// The cases listed in uts46_known_differences.json for `file` that this ICU cannot pass: those
// whose case needs a newer Unicode version than ICU's tables follow.
std::set<std::string> known_differences(std::string_view file) {
  std::ifstream stream(QELTO_URL_TEST_DIR "/uts46_known_differences.json");
  std::ostringstream text;
  text << stream.rdbuf();
  const auto document = json::read(text.str()).parsed;
  EXPECT_TRUE(document.has_value()) << "uts46_known_differences.json does not parse";
  std::set<std::string> inputs;
  if (!document) return inputs;
  for (const json::value& entry : document->as_array()) {
    if (entry.is_string() || entry.find("file")->as_string() != file) continue;
    const json::value* unicode = entry.find("unicode");
    const int needed = unicode && unicode->is_string() ? unicode_version(unicode->as_string()) : -1;
    EXPECT_GT(needed, 0) << "an entry without a Unicode version: "
                         << entry.find("input")->as_string();
    if (icu_unicode_version() < needed) inputs.insert(entry.find("input")->as_string());
  }
  return inputs;
}

// Whether `input` gives the data's `output`; the first mismatch is described in `why`.
bool gives_expected_host(const std::string& input, const json::value& output, std::string& why) {
  const testing::exact_buffer text("https://" + input + "/x");
  const parse_result parsed = parse(text.view());
  if (output.is_null()) {
    if (parsed.ok()) why = "parsed as " + std::string(parsed.value().href());
    return !parsed.ok();
  }
  if (!parsed.ok()) {
    why = "failed to parse: " + std::string(parsed.error().name);
    return false;
  }
  const url& value = parsed.value();
  if (value.host() != output.as_string() || value.hostname() != output.as_string() ||
      value.pathname() != "/x" || value.href() != "https://" + output.as_string() + "/x") {
    why = "gave " + std::string(value.href());
    return false;
  }
  return true;
}

void run_domain_cases(std::string_view file) {
  std::string why;
  const auto document = testing::load_wpt(file, why);
  if (!document) GTEST_SKIP() << why;
  const std::set<std::string> known = known_differences(file);
  std::size_t known_seen = 0;
  for (const json::value& test : document->as_array()) {
    if (test.is_string()) continue;  // a comment
    const std::string& input = test.find("input")->as_string();
    const json::value& output = *test.find("output");
    std::string trace;
    json::append_string(trace, input, json::control_escapes::short_forms);
    SCOPED_TRACE(trace);
    if (input.empty()) {
      // An empty host cannot be written into a URL. UTS #46 maps "" to "", which is what the
      // data says; the URL Standard's domain to ASCII then refuses the empty result.
      const std::optional<std::string> uts46 = uts46_to_ascii(input, false);
      ASSERT_TRUE(uts46.has_value());
      EXPECT_EQ(*uts46, output.is_null() ? std::string("(failure)") : output.as_string());
      std::string result;
      EXPECT_TRUE(domain_to_ascii(input, false, result).has_value());
      continue;
    }
    std::string mismatch;
    const bool passes = gives_expected_host(input, output, mismatch);
    if (known.count(input) != 0) {
      ++known_seen;
      EXPECT_FALSE(passes) << "listed in uts46_known_differences.json but passes: delete it there";
      continue;
    }
    EXPECT_TRUE(passes) << mismatch;
  }
  EXPECT_EQ(known_seen, known.size())
      << "uts46_known_differences.json lists inputs not in " << file;
  std::cout << "[  NOTE    ] " << file << ": " << known_seen
            << " cases are known UTS #46 version differences (uts46_known_differences.json)\n";
}

TEST(WptToascii, EveryCaseGivesTheDataSHost) {
  run_domain_cases("toascii.json");
}

TEST(WptIdnaTestV2, EveryCaseGivesTheDataSHost) {
  run_domain_cases("IdnaTestV2.json");
}

}  // namespace
}  // namespace qelto::url
