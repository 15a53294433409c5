// is_allowed allocates nothing on the heap: every operator new in this binary is counted.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string_view>

#include "src/policy/navigation_policy.hpp"
#include "tests/support/allocation_counter.hpp"

namespace qelto::policy {
namespace {

using test_support::heap_allocations;

TEST(IsAllowed, AllocatesNothing) {
  const url::parse_result start = url::parse("https://www.ostrelpos.com");
  ASSERT_TRUE(start);
  const std::size_t counted = heap_allocations();
  ::operator delete(::operator new(16));
  ASSERT_EQ(heap_allocations() - counted, 1u) << "the counting operator new is not in use";
  for (const std::string_view text :
       {"qelto://qelto.localhost/index.html", "https://qelto.localhost/",
        "https://www.ostrelpos.com/a", "https://app.ostrelpos.com/",
        "https://checkout.flutterwave.com/", "https://www.paypal.com/",
        "https://appleid.apple.com/", "https://example.com/", "http://www.ostrelpos.com/",
        "mailto:a@b.c", "about:blank", "blob:https://www.ostrelpos.com/1",
        "blob:https://e.com/1"}) {
    const url::parse_result target = url::parse(text);
    ASSERT_TRUE(target) << text;
    const std::size_t before = heap_allocations();
    const bool allowed = is_allowed(target.value(), start.value());
    EXPECT_EQ(heap_allocations() - before, 0u) << text << " (allowed " << allowed << ")";
  }
}

}  // namespace
}  // namespace qelto::policy
