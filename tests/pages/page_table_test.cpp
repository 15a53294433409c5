/*
 * Checks page lookups from three sides: the built-in table against the files on disk, hand-made
 * and damaged tables against the lookup, and the generator program against the source text it
 * emits. find_page_entry reports whether a key is stored, while lookup_page also has to decode its
 * stream. Calling both tells an absent key from a page that does not decode.
 */
#include "src/pages/page_table.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pages/fixture_table.hpp"
#include "tests/pages/test_files.hpp"
#include "tests/support/private_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qelto::pages::builtin_page_table;
using qelto::pages::find_page_entry;
using qelto::pages::lookup_page;
using qelto::pages::testing::fixture_page;
using qelto::pages::testing::fixture_table;
using qelto::pages::testing::read_file;

// The walk finds each file on disk in the table, and the count at the end rules out extra entries,
// so together they show that the two sets are equal.
TEST(BuiltinPageTable, HoldsEveryFileOfWebWithItsExactBytes) {
  const auto& table = builtin_page_table();
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(QELTO_WEB_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + fs::relative(item.path(), QELTO_WEB_DIR).generic_string();
    // The table carries the page filled for this build's brand, not the committed copy.
    const std::string expected =
        read_file(key == "/index.html" ? QELTO_FILLED_PAGE : item.path().string());
    const auto page = lookup_page(table, key);
    ASSERT_TRUE(page.has_value()) << key;
    EXPECT_EQ(*page, expected) << key;
  }
  EXPECT_EQ(table.pages.entries.size(), files);
  EXPECT_TRUE(table.global_hashes.empty());
  EXPECT_TRUE(table.per_page_hashes.pairs.empty());
  EXPECT_TRUE(table.per_page_hashes.entries.empty());
}

// The table does none of the tidying that page requests get: "/" and "/index.template" lead to
// pages there but are no keys here. The 12-byte key ends in a zero byte, so a comparison that
// stopped at it would wrongly match.
TEST(BuiltinPageTable, FindsOnlyExactKeys) {
  const auto& table = builtin_page_table();
  for (const std::string& key : std::vector<std::string>{
           "/INDEX.HTML", "/Index.html", "/index.htm", "index.html", "/index.html/", "//index.html",
           "", "/", "/index.template", std::string("/index.html\0", 12), "/index.html "}) {
    EXPECT_EQ(find_page_entry(table.pages, key), nullptr) << '"' << key << '"';
    EXPECT_FALSE(lookup_page(table, key).has_value()) << '"' << key << '"';
  }
}

// The hash as the table format defines it, with the figures of a known table: hash key
// 0x3a55cde48e4e284e and the single pair (1, 0) put "/index.template.html" in slot 0 and
// "/index.html" in slot 1.
TEST(PageLookup, ReproducesTheKnownSlotFigures) {
  const qelto::pages::displacement_pair pairs[] = {{1, 0}};
  const std::string template_page = "template";
  const std::string bootstrap_page = "bootstrap";
  const auto template_stream = qelto::pages::testing::brotli_compress(template_page);
  const auto bootstrap_stream = qelto::pages::testing::brotli_compress(bootstrap_page);
  // The array position is the slot, so the order must follow the figures above.
  const qelto::pages::page_entry entries[] = {
      {"/index.template.html", template_stream, template_page.size()},
      {"/index.html", bootstrap_stream, bootstrap_page.size()},
  };
  const qelto::pages::page_table table{
      .pages = {.hash_key = 0x3a55cde48e4e284eULL, .pairs = pairs, .entries = entries},
      .global_hashes = {},
      .per_page_hashes = {}};

  EXPECT_EQ(qelto::pages::slot_for_key(0x3a55cde48e4e284eULL, pairs, 2, "/index.template.html"),
            0u);
  EXPECT_EQ(qelto::pages::slot_for_key(0x3a55cde48e4e284eULL, pairs, 2, "/index.html"), 1u);
  EXPECT_EQ(lookup_page(table, "/index.template.html"), template_page);
  EXPECT_EQ(lookup_page(table, "/index.html"), bootstrap_page);
  // Every slot is taken: absent keys land on an entry and only the comparison refuses them.
  EXPECT_FALSE(lookup_page(table, "/INDEX.HTML").has_value());
  EXPECT_FALSE(lookup_page(table, "/index.htm").has_value());
}

TEST(PageLookup, AStreamThatDoesNotDecodeCountsAsAbsent) {
  using damage = fixture_page::damage;
  const std::string text(3000, 'x');
  // All damage kinds share one table with an intact page, which shows that the table itself works.
  // For "/length.html" the stream is whole but the entry claims 3001 bytes where 3000 come out, so
  // the length has to match exactly.
  const fixture_table fixture({{"/good.html", text, damage::none},
                               {"/corrupt.html", text + "y", damage::corrupt},
                               {"/truncated.html", text, damage::truncated},
                               {"/trailing.html", text, damage::trailing_bytes},
                               {"/length.html", text, damage::wrong_length}});
  EXPECT_EQ(lookup_page(fixture.table, "/good.html"), text);
  for (const char* key : {"/corrupt.html", "/truncated.html", "/trailing.html", "/length.html"}) {
    // The entry is found, so the empty result below comes from decoding and not from a missed key.
    EXPECT_NE(find_page_entry(fixture.table.pages, key), nullptr) << key;
    EXPECT_FALSE(lookup_page(fixture.table, key).has_value()) << key;
  }
}

// A value-initialised table has no pairs and no slots, so there is nothing to compute a slot from
// and the answer must be "absent".
TEST(PageLookup, AMapWithoutPairsHasNoKey) {
  const qelto::pages::page_table empty{};
  EXPECT_EQ(find_page_entry(empty.pages, "/index.html"), nullptr);
  EXPECT_FALSE(lookup_page(empty, "/index.html").has_value());
}

// Passes the output path first, then key and file in turn, and returns the text the generator
// wrote. Each argument stands in single quotes and so must hold none itself. A non-zero status
// throws before the output is read.
std::string run_generator(const std::vector<std::string>& arguments, const std::string& output) {
  std::string command = std::string("'") + QELTO_PAGE_TABLE_GEN + "' '" + output + "'";
  for (const auto& argument : arguments) command += " '" + argument + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
  return read_file(output);
}

TEST(PageTableGenerator, GivesTheSameBytesForTheSamePages) {
  const qelto::test_support::private_folder folder;
  const std::string page = QELTO_FILLED_PAGE;
  const std::string template_file = qelto::pages::testing::template_path();
  // The same two pages go in opposite order and to differently named files, so neither may show in
  // the output.
  const std::string first = run_generator(
      {"/index.html", page, "/index.template.html", template_file}, folder / "first.cpp");
  const std::string second = run_generator(
      {"/index.template.html", template_file, "/index.html", page}, folder / "second.cpp");
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("std::string_view(\"/index.html\", 11u)"), std::string::npos);
  // A generator refuses what it cannot read, and says so through its exit status.
  EXPECT_THROW(run_generator({"/missing.html", folder / "no-such-file"}, folder / "x.cpp"),
               std::runtime_error);
}

// The generator records which pages are valid UTF-8; only the others are repaired when served.
TEST(PageTableGenerator, MarksOnlyValidUtf8PagesAsNeedingNoRepair) {
  const qelto::test_support::private_folder folder;
  const std::string broken = folder / "broken.html";
  {
    // The inner block closes the file, and so flushes it, before the generator reads it. The bytes
    // c3 a9 are valid UTF-8; ff fe make the page invalid.
    std::ofstream out(broken, std::ios::binary);
    out << "<!doctype html><p>caf\xc3\xa9 \xff\xfe</p>\n";
  }
  const std::string emitted = run_generator(
      {"/index.html", QELTO_FILLED_PAGE, "/broken.html", broken}, folder / "flags.cpp");
  // Gives the emitted text from the key to the end of its line, where the flag stands last. A key
  // that is not found gives an empty string, which fails either check below.
  const auto entry_line = [&](std::string_view key) {
    const std::size_t at = emitted.find("std::string_view(\"" + std::string(key) + "\"");
    return at == std::string::npos ? std::string()
                                   : emitted.substr(at, emitted.find('\n', at) - at);
  };
  EXPECT_TRUE(entry_line("/index.html").ends_with("true},")) << entry_line("/index.html");
  EXPECT_TRUE(entry_line("/broken.html").ends_with("false},")) << entry_line("/broken.html");
}

}  // namespace
