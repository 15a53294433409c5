// Fuzzes the URL parser: no crash and no undefined behaviour on any input, and for every input
// that parses, parsing its href again gives the same href (the serializer's output is a fixed
// point of the parser), against each of a few bases too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "src/url/parse_internal.hpp"
#include "src/url/url.hpp"

namespace {

using qelto::url::parse;
using qelto::url::parse_result;

constexpr std::string_view base_texts[] = {
    "http://user:pass@example.org:81/foo/bar?q#f",
    "file:///C:/dir/file",
    "file://host/dir/",
    "sc://host/a/b",
    "sc:opaque?q",
    "about:blank",
    "blob:https://example.org/uuid",
    "https://[::1]:8443/",
};

[[noreturn]] void fail(std::string_view what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%.*s\n  first:  %.*s\n  second: %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(first.size()), first.data(),
               static_cast<int>(second.size()), second.data());
  std::abort();
}

void check_round_trip(const parse_result& result) {
  if (!result.ok()) {
    if (result.error().name.empty()) fail("failure without a name", "", "");
    return;
  }
  const auto& parsed = result.value();
  const std::string_view href = parsed.href();
  const parse_result again = parse(href);
  if (!again.ok()) fail("href does not parse again", href, again.error().name);
  if (again.value().href() != href)
    fail("href changes when parsed again", href, again.value().href());
  // Reading every component and the origin touches every offset.
  const std::size_t total = parsed.protocol().size() + parsed.username().size() +
                            parsed.password().size() + parsed.hostname().size() +
                            parsed.port().size() + parsed.pathname().size() +
                            parsed.search().size() + parsed.hash().size();
  if (total > href.size()) fail("components longer than the href", href, "");
  if (parsed.get_origin().serialize() != again.value().get_origin().serialize()) {
    fail("origin changes when parsed again", href, again.value().href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const parse_result result = parse(input);
  check_round_trip(result);
  // The fast path and the full parser agree: on success or failure, and on every component.
  const parse_result full = qelto::url::parse_without_fast_path(input);
  if (result.ok() != full.ok()) fail("fast path and full parser disagree on success", input, "");
  if (result.ok()) {
    const auto& a = result.value();
    const auto& b = full.value();
    if (a.href() != b.href() || a.protocol() != b.protocol() || a.username() != b.username() ||
        a.password() != b.password() || a.host() != b.host() || a.hostname() != b.hostname() ||
        a.port() != b.port() || a.pathname() != b.pathname() || a.search() != b.search() ||
        a.hash() != b.hash() || a.get_origin().serialize() != b.get_origin().serialize() ||
        a.has_host() != b.has_host() || a.port_number() != b.port_number()) {
      fail("fast path and full parser disagree", a.href(), b.href());
    }
  } else if (result.error().name != full.error().name) {
    fail("fast path and full parser name different faults", result.error().name, full.error().name);
  }
  static const parse_result bases[] = {
      parse(base_texts[0]), parse(base_texts[1]), parse(base_texts[2]), parse(base_texts[3]),
      parse(base_texts[4]), parse(base_texts[5]), parse(base_texts[6]), parse(base_texts[7]),
  };
  for (const parse_result& base : bases) check_round_trip(parse(input, base.value()));
  return 0;
}
