// The page request for "/index.html" beside a bare Brotli decode of the same stream, and the
// lookup alone (hash, slot, key comparison) with its heap allocations counted.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "src/pages/page_request.hpp"
#include "src/pages/page_table.hpp"
#include "tests/support/allocation_counter.hpp"

namespace {

using qelto::pages::builtin_page_table;

const qelto::pages::page_entry& index_entry() {
  return *qelto::pages::find_page_entry(builtin_page_table().pages, "/index.html");
}

void page_request_index(benchmark::State& state) {
  const auto& table = builtin_page_table();
  for (auto _ : state) {
    auto response = qelto::pages::serve_page_request(table, "qelto://qelto.localhost/index.html");
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(page_request_index);

// The peer: the same stream decoded into a fresh buffer of the page's size, as a caller that
// owns its result must have.
void bare_brotli_decompress(benchmark::State& state) {
  const auto& entry = index_entry();
  for (auto _ : state) {
    std::string page(entry.page_length, '\0');
    std::size_t decoded = page.size();
    auto result = BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &decoded,
                                          reinterpret_cast<std::uint8_t*>(page.data()));
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(page.data());
  }
}
BENCHMARK(bare_brotli_decompress);

// The same decode into one buffer kept across iterations: the floor.
void bare_brotli_decompress_reused_buffer(benchmark::State& state) {
  const auto& entry = index_entry();
  std::string page(entry.page_length, '\0');
  for (auto _ : state) {
    std::size_t decoded = page.size();
    auto result = BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &decoded,
                                          reinterpret_cast<std::uint8_t*>(page.data()));
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(page.data());
  }
}
BENCHMARK(bare_brotli_decompress_reused_buffer);

void lookup_alone(benchmark::State& state, std::string_view key) {
  const auto& map = builtin_page_table().pages;
  const std::size_t before = qelto::test_support::heap_allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(key.data());
    benchmark::DoNotOptimize(qelto::pages::find_page_entry(map, key));
  }
  state.counters["allocations_per_lookup"] =
      benchmark::Counter(static_cast<double>(qelto::test_support::heap_allocations() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(lookup_alone, present, std::string_view("/index.html"));
BENCHMARK_CAPTURE(lookup_alone, absent, std::string_view("/INDEX.HTML"));
BENCHMARK_CAPTURE(lookup_alone, longest_key, std::string_view("/index.template.html"));

// Prints each figure's ratio to its peer once all have run.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of repetitions when there are some, else the single run.
    for (const auto& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration) {
        singles_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratios() const {
    const auto& times = medians_.empty() ? singles_ : medians_;
    const auto ratio = [&](const char* subject, const char* peer) {
      if (!times.count(subject) || !times.count(peer)) return;
      std::printf("ratio %s / %s = %.3f (%.0f ns / %.0f ns, %s)\n", subject, peer,
                  times.at(subject) / times.at(peer), times.at(subject), times.at(peer),
                  medians_.empty() ? "single runs" : "medians");
    };
    ratio("page_request_index", "bare_brotli_decompress");
    ratio("page_request_index", "bare_brotli_decompress_reused_buffer");
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();

  // The lookup must not touch the heap, whatever the key: counted outside the timing loop too.
  const auto& map = builtin_page_table().pages;
  const std::size_t before = qelto::test_support::heap_allocations();
  std::size_t found = 0;
  for (int i = 0; i < 10000; ++i) {
    for (const std::string_view key : {"/index.html", "/index.template.html", "/nope", ""}) {
      found += qelto::pages::find_page_entry(map, key) != nullptr ? 1 : 0;
    }
  }
  const std::size_t allocations = qelto::test_support::heap_allocations() - before;
  std::printf("lookup: %zu heap allocations in 40000 lookups (%zu found)\n", allocations, found);
  return allocations == 0 ? 0 : 1;
}
