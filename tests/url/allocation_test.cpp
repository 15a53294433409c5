// A parse allocates at most the url's own buffer, and reading a url (scheme, host text, origin,
// any getter) never allocates. Every operator new of this test binary is counted.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "src/url/url.hpp"
#include "tests/support/allocation_counter.hpp"

namespace qelto::url {
namespace {

// Longer than any small-string buffer, so that the href needs its one allocation.
constexpr std::string_view inputs[] = {
    "https://www.ostrel.example/app/checkout?order=12345#summary",
    "HTTPS://User:Secret@WWW.Ostrel.Example:8443/a/./b/../c/%7Efile?q=%20x#f",
    "blob:https://www.ostrel.example/0b6c1b5e-3f6a-4c1e-9d55-7d3a1b2c4d5e",
    "http://[2001:db8::1]:8080/path/to/resource",
    "file:///C:/Users/someone/Documents/report.pdf",
    "mailto:someone.with.a.long.name@ostrel.example",
};

TEST(Allocations, AParseAllocatesOnlyTheUrlBuffer) {
  for (const std::string_view input : inputs) {
    SCOPED_TRACE(input);
    static_cast<void>(parse(input));  // warms the parser's reused buffers up
    const std::size_t before = test_support::heap_allocations();
    const parse_result result = parse(input);
    const std::size_t allocations = test_support::heap_allocations() - before;
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(allocations, 1u);
  }
}

TEST(Allocations, ReadingAUrlAllocatesNothing) {
  for (const std::string_view input : inputs) {
    SCOPED_TRACE(input);
    const parse_result result = parse(input);
    ASSERT_TRUE(result.ok());
    const url& value = result.value();
    const std::size_t before = test_support::heap_allocations();
    std::size_t sizes = value.scheme().size() + value.host_text().size() + value.href().size() +
                        value.protocol().size() + value.username().size() +
                        value.password().size() + value.host().size() + value.hostname().size() +
                        value.port().size() + value.pathname().size() + value.search().size() +
                        value.hash().size();
    const origin first = value.get_origin();
    const origin second = value.get_origin();
    sizes +=
        static_cast<std::size_t>(first == second) + static_cast<std::size_t>(first.is_opaque());
    EXPECT_EQ(test_support::heap_allocations() - before, 0u);
    EXPECT_GT(sizes, 0u);
  }
}

}  // namespace
}  // namespace qelto::url
