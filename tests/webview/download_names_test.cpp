/*
 * Checks the two steps from a suggested name to a file name: plain_download_name reduces the
 * suggestion to one path component within longest_download_name bytes, and numbered_download_name
 * tells further copies of that name apart. Either separator ends a directory part, leading dots
 * and control characters go, and "download" stands in when nothing is left. Other UTF-8 text must
 * come through unchanged.
 */
#include "src/webview/download_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qelto {
namespace {

TEST(DownloadNames, SuggestedNamesBecomePlainFileNames) {
  // The control character case is split into two literals because a hex escape takes every hex
  // digit after it: "\x01b" would be one character, not 0x01 and then b.
  const struct {
    std::string suggested, expected;
  } cases[] = {
      {"report.csv", "report.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\till\\export.csv", "export.csv"},
      {"dir/", "download"},
      {"", "download"},
      {"..", "download"},
      {"...hidden", "hidden"},
      {"a\x01"
       "b\nc\x7F.txt",
       "abc.txt"},
      {"\x1b[31mred.csv", "[31mred.csv"},
      {"Übersicht – März.csv", "Übersicht – März.csv"},
      {"name.with.dots.tar.gz", "name.with.dots.tar.gz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plain_download_name(c.suggested), c.expected) << c.suggested;
}

TEST(DownloadNames, LongNamesAreCutAtACharacterKeepingTheExtension) {
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "é";  // two bytes each
  const std::string name = plain_download_name(long_name + ".csv");
  EXPECT_LE(name.size(), longest_download_name);
  EXPECT_EQ(name.substr(name.size() - 4), ".csv");
  // Each é is two bytes, so what precedes ".csv" must have an even length; an odd one means the
  // cut fell inside a character and left invalid UTF-8.
  EXPECT_EQ((name.size() - 4) % 2, 0U);  // no half character
  EXPECT_EQ(plain_download_name(std::string(300, 'x')), std::string(longest_download_name, 'x'));
}

// Copy 0 is the name itself. Later numbers go before the last dot only, so "archive.tar.gz"
// becomes "archive.tar (2).gz", and at the end when there is no dot.
TEST(DownloadNames, FurtherCopiesAreNumbered) {
  EXPECT_EQ(numbered_download_name("report.csv", 0), "report.csv");
  EXPECT_EQ(numbered_download_name("report.csv", 1), "report (1).csv");
  EXPECT_EQ(numbered_download_name("report.csv", 12), "report (12).csv");
  EXPECT_EQ(numbered_download_name("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(numbered_download_name("download", 3), "download (3)");
}

}  // namespace
}  // namespace qelto
