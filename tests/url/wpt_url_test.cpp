// urltestdata.json from the web-platform-tests, run unchanged: every case, with its base.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "src/json/writer.hpp"
#include "src/url/parse_internal.hpp"
#include "src/url/url.hpp"
#include "tests/url/wpt_data.hpp"

namespace qelto::url {
namespace {

using testing::exact_buffer;

// Names a case in the trace by its input and base. Both are written as JSON strings so that tabs,
// newlines and other control characters stay visible. An absent base and a null one read the same.
std::string describe(const json::value& test) {
  std::string text;
  json::append_string(text, test.find("input")->as_string(), json::control_escapes::short_forms);
  text += " against ";
  const json::value* base = test.find("base");
  if (base == nullptr || base->is_null()) {
    text += "no base";
  } else {
    json::append_string(text, base->as_string(), json::control_escapes::short_forms);
  }
  return text;
}

// A null base selects the overload without one. The buffer is freed on return, so the result must
// not keep views into the input; one that did would dangle in the callers.
parse_result parse_exact(std::string_view input, const url* base) {
  const exact_buffer buffer(input);
  return base == nullptr ? parse(buffer.view()) : parse(buffer.view(), *base);
}

// ASSERT_NE returns from this function only: a member missing from the data ends the comparison of
// this case, and the caller still runs its later checks.
void expect_components(const url& parsed, const json::value& test) {
  const std::pair<const char*, std::string_view> components[] = {
      {"href", parsed.href()},         {"protocol", parsed.protocol()},
      {"username", parsed.username()}, {"password", parsed.password()},
      {"host", parsed.host()},         {"hostname", parsed.hostname()},
      {"port", parsed.port()},         {"pathname", parsed.pathname()},
      {"search", parsed.search()},     {"hash", parsed.hash()},
  };
  for (const auto& [name, actual] : components) {
    const json::value* expected = test.find(name);
    ASSERT_NE(expected, nullptr) << name << " missing from the case";
    EXPECT_EQ(actual, expected->as_string()) << name;
  }
  // Unlike the ten components above, origin may be absent from a case, so its absence is not a
  // failure.
  if (const json::value* origin = test.find("origin")) {
    EXPECT_EQ(parsed.get_origin().serialize(), origin->as_string()) << "origin";
  }
}

TEST(WptUrltestdata, EveryCaseParsesAsTheDataSays) {
  std::string why;
  const auto document = testing::load_wpt("urltestdata.json", why);
  if (!document) GTEST_SKIP() << why;
  // Failures without a base are also tried against "about:blank", a base with an opaque path,
  // as the WPT <a> element tests do; "relativeTo": "any-base" marks the ones that parse against
  // any base (a fragment), so they must parse there.
  const parse_result opaque_path_base = parse("about:blank");
  ASSERT_TRUE(opaque_path_base.ok());

  for (const json::value& test : document->as_array()) {
    if (test.is_string()) continue;  // a comment
    SCOPED_TRACE(describe(test));
    const json::value* base_text = test.find("base");
    // Declared outside the if because the parse below takes a pointer into it, so the base has to
    // live for the rest of the iteration.
    std::optional<parse_result> base;
    if (base_text != nullptr && !base_text->is_null()) {
      base = parse_exact(base_text->as_string(), nullptr);
      // An ASSERT inside this loop ends the whole test, while EXPECT and ADD_FAILURE let the next
      // case run.
      ASSERT_TRUE(base->ok()) << "the base does not parse: " << base->error().name;
    }
    const parse_result result =
        parse_exact(test.find("input")->as_string(), base ? &base->value() : nullptr);
    const json::value* failure_flag = test.find("failure");
    // A case must fail only when the member is present and equals the JSON value true. Otherwise
    // it goes on to the component checks.
    if (failure_flag != nullptr && failure_flag->data == json::value{true}.data) {
      EXPECT_FALSE(result.ok()) << "parsed as " << result.value().href();
      // The second attempt is for cases without a base; one that names its base has been fully
      // checked by now.
      if (base) continue;
      const json::value* relative_to = test.find("relativeTo");
      const bool any_base = relative_to != nullptr && relative_to->as_string() == "any-base";
      const parse_result against_opaque =
          parse_exact(test.find("input")->as_string(), &opaque_path_base.value());
      EXPECT_EQ(against_opaque.ok(), any_base) << "against about:blank";
      continue;
    }
    if (!result.ok()) {
      ADD_FAILURE() << "failed to parse: " << result.error().name;
      continue;
    }
    expect_components(result.value(), test);
    // The full parser is called without a base here, so only such cases can be compared. The
    // temporary buffer lives to the end of that full expression, long enough for the parse to read
    // it.
    if (!base) {
      // The fast path, where it applies, agrees with the full parser.
      const parse_result full =
          parse_without_fast_path(exact_buffer(test.find("input")->as_string()).view());
      ASSERT_TRUE(full.ok());
      EXPECT_EQ(full.value().href(), result.value().href());
    }
    // The href is a fixed point of the parser.
    const parse_result again = parse_exact(result.value().href(), nullptr);
    // The href is parsed with no base, so it must be absolute, and serializing it a second time
    // must change nothing.
    ASSERT_TRUE(again.ok()) << "href does not parse again: " << again.error().name;
    EXPECT_EQ(again.value().href(), result.value().href());
  }
}

}  // namespace
}  // namespace qelto::url
