// is_allowed on already parsed URLs, beside the bare cost of one host comparison and beside
// what a hook pays per navigation (parse, then decide). Every operator new is counted and
// reported per iteration.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string_view>

#include "src/policy/navigation_policy.hpp"
#include "tests/support/allocation_counter.hpp"

namespace {

using qelto::url::parse;

constexpr std::string_view start_text = "https://www.ostrelpos.com";
// Allowed early by the start origin, allowed late by the sign-in list, refused after every rule.
constexpr std::string_view start_origin_target = "https://www.ostrelpos.com/sales?day=1";
constexpr std::string_view sign_in_target = "https://appleid.apple.com/auth/authorize";
constexpr std::string_view refused_target = "https://example.com/some/page";

void report_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(qelto::test_support::heap_allocations() - before),
                         benchmark::Counter::kAvgIterations);
}

void is_allowed_parsed(benchmark::State& state, std::string_view target_text) {
  const auto start = parse(start_text).value();
  const auto target = parse(target_text).value();
  const std::size_t before = qelto::test_support::heap_allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qelto::policy::is_allowed(target, start));
  }
  report_allocations(state, before);
}

// The floor: one comparison of the parsed host with a constant.
void host_compare(benchmark::State& state) {
  const auto target = parse(refused_target).value();
  const std::size_t before = qelto::test_support::heap_allocations();
  for (auto _ : state) {
    std::string_view host = target.host_text();
    benchmark::DoNotOptimize(host);
    benchmark::DoNotOptimize(host == "checkout.stripe.com");
  }
  report_allocations(state, before);
}

// What the navigation hook pays per navigation: parse the forwarded text, then decide.
void parse_then_is_allowed(benchmark::State& state, std::string_view target_text) {
  const auto start = parse(start_text).value();
  const std::size_t before = qelto::test_support::heap_allocations();
  for (auto _ : state) {
    const auto target = parse(target_text);
    benchmark::DoNotOptimize(qelto::policy::is_allowed(target.value(), start));
  }
  report_allocations(state, before);
}

BENCHMARK_CAPTURE(is_allowed_parsed, start_origin, start_origin_target);
BENCHMARK_CAPTURE(is_allowed_parsed, sign_in_host, sign_in_target);
BENCHMARK_CAPTURE(is_allowed_parsed, refused, refused_target);
BENCHMARK(host_compare);
BENCHMARK_CAPTURE(parse_then_is_allowed, start_origin, start_origin_target);
BENCHMARK_CAPTURE(parse_then_is_allowed, refused, refused_target);

}  // namespace

BENCHMARK_MAIN();
