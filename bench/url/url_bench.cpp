// Parse + href over the real-world URL list, against Node.js's built-in URL on the same file in
// the same run (node bench/url/node_url_bench.mjs FILE), and the allocations each parse makes;
// the host scan per byte of a long bracketed host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "src/url/url.hpp"
#include "tests/support/allocation_counter.hpp"

namespace {

std::vector<std::string> load_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream stream(path);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

const std::string data_file = QELTO_SHARED_DATA_DIR "/url/bench/kasztp.txt";
const std::vector<std::string>& urls() {
  static const std::vector<std::string> lines = load_lines(data_file);
  return lines;
}

double qelto_ns_per_url = 0;
double qelto_allocations_per_url = 0;
double node_ns_per_url = 0;

void qelto_parse_href(benchmark::State& state) {
  const auto& lines = urls();
  if (lines.empty()) {
    state.SkipWithError(("no benchmark data at " + data_file).c_str());
    return;
  }
  std::size_t href_bytes = 0;
  std::size_t parsed = 0;
  std::size_t allocations = 0;
  std::size_t parses = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::size_t before = qelto::test_support::heap_allocations();
    for (const std::string& line : lines) {
      const qelto::url::parse_result result = qelto::url::parse(line);
      if (result.ok()) {
        href_bytes += result.value().href().size();
        ++parsed;
      }
    }
    allocations += qelto::test_support::heap_allocations() - before;
    parses += lines.size();
    benchmark::DoNotOptimize(href_bytes);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  // Google Benchmark calls this function again with more iterations until the run is long
  // enough; the last call's figure is the one reported.
  qelto_ns_per_url = elapsed.count() / static_cast<double>(parses);
  state.SetItemsProcessed(static_cast<std::int64_t>(parses));
  state.counters["ns_per_url"] = benchmark::Counter(
      static_cast<double>(parses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  qelto_allocations_per_url = static_cast<double>(allocations) / static_cast<double>(parses);
  state.counters["allocs_per_url"] = qelto_allocations_per_url;
  state.counters["parsed_share"] = static_cast<double>(parsed) / static_cast<double>(parses);
}

// Node.js: one run of the script, which times itself; its figure is the benchmark's time.
void node_url_href(benchmark::State& state) {
  const std::string command =
      "node \"" QELTO_BENCH_URL_DIR "/node_url_bench.mjs\" \"" + data_file + "\" 2";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("cannot start node");
      return;
    }
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    if (pclose(pipe) != 0) {
      state.SkipWithError(("node failed: " + output).c_str());
      return;
    }
    const std::size_t key = output.find("\"ns_per_url\":");
    if (key == std::string::npos) {
      state.SkipWithError(("unexpected node output: " + output).c_str());
      return;
    }
    node_ns_per_url = std::strtod(output.c_str() + key + 13, nullptr);
    state.SetIterationTime(node_ns_per_url * 1e-9 * static_cast<double>(urls().size()));
    const std::size_t parsed_key = output.find("\"parsed\":");
    if (parsed_key != std::string::npos) {
      state.counters["parsed_share"] = std::strtod(output.c_str() + parsed_key + 9, nullptr) /
                                       static_cast<double>(urls().size());
    }
  }
  state.counters["ns_per_url"] = node_ns_per_url;
}

// A 1 MiB bracketed host full of ":": the host state's scan must stay linear with a small
// constant (the parse fails in the IPv6 parser, after the scan).
void bracketed_host(benchmark::State& state) {
  const std::string input = "http://[" + std::string(std::size_t{1} << 20, ':') + "]/";
  for (auto _ : state) {
    const qelto::url::parse_result result = qelto::url::parse(input);
    benchmark::DoNotOptimize(result.ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["ns_per_byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * input.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(qelto_parse_href)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(node_url_href)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(bracketed_host)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (qelto_ns_per_url <= 0 || node_ns_per_url <= 0) {
    std::fprintf(stderr, "url_bench: a figure is missing (data or node not found)\n");
    return 1;
  }
  std::printf(
      "qelto %.1f ns/URL, Node.js %.1f ns/URL: %.2fx Node.js's throughput; %.4f "
      "allocations per URL\n",
      qelto_ns_per_url, node_ns_per_url, node_ns_per_url / qelto_ns_per_url,
      qelto_allocations_per_url);
  // Parsing allocates at most once per URL (the href buffer); this holds on any machine.
  if (qelto_allocations_per_url > 1.0) {
    std::fprintf(stderr, "url_bench: more than one allocation per URL\n");
    return 1;
  }
  return 0;
}
