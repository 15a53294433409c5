// qelto-inspect pages, run as people who build for a brand run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "src/pages/page_table.hpp"
#include "tests/pages/test_files.hpp"

namespace {

// The exit code, or -1 if the pipe could not be opened or the command did not exit normally, with
// what it wrote to standard output.
struct run_result {
  int status;
  std::string output;
};

// The shell sees `arguments` unquoted, so callers quote what it would expand, such as the "?" in
// an address. Standard error is dropped and does not reach `output`.
run_result run_inspect(const std::string& arguments) {
  const std::string command = std::string("'") + QELTO_INSPECT + "' " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(QeltoInspectPages, ListsSlotKeyStoredAndPageBytes) {
  if (std::string(QELTO_INSPECT).empty()) GTEST_SKIP() << "qelto-inspect is not built here";
  // The expected listing comes from the table itself, one line per slot in slot order, so new
  // pages need no edit here.
  const auto& entries = qelto::pages::builtin_page_table().pages.entries;
  std::string expected;
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    expected += std::to_string(slot) + " " + std::string(entries[slot].key) + " " +
                std::to_string(entries[slot].stored.size()) + " " +
                std::to_string(entries[slot].page_length) + "\n";
  }
  const auto result = run_inspect("pages list");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, expected);
}

TEST(QeltoInspectPages, GetsWhatTheWebViewWouldGet) {
  if (std::string(QELTO_INSPECT).empty()) GTEST_SKIP() << "qelto-inspect is not built here";
  const std::string brand_template =
      qelto::pages::testing::read_file(qelto::pages::testing::template_path());
  const std::string head =
      "status 200\nAccess-Control-Allow-Origin: qelto://qelto.localhost\n"
      "Content-Type: text/html\n\n";
  // A bare path is served under the custom origin here, whereas serve_page_request treats one as
  // an address from elsewhere and answers with the bootstrap page.
  EXPECT_EQ(run_inspect("pages get /index.template").output, head + brand_template);
  EXPECT_EQ(run_inspect("pages get 'qelto://qelto.localhost/index.template.html?x'").output,
            head + brand_template);
  const auto https = run_inspect("pages get https://qelto.localhost/");
  EXPECT_EQ(https.status, 0);
  // Only the start is compared, as the page follows; a failure prints 200 bytes at most.
  EXPECT_TRUE(https.output.starts_with(
      "status 200\nAccess-Control-Allow-Origin: https://qelto.localhost\n"))
      << https.output.substr(0, 200);
  EXPECT_EQ(run_inspect("pages").status, 2);
  EXPECT_EQ(run_inspect("pages get").status, 2);
}

}  // namespace
