// A small page table built at test time, for cases the shipped table cannot show (a stream
// that does not decode, a table without a fallback page).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/pages/page_table.hpp"

namespace qelto::pages::testing {

struct fixture_page {
  std::string key;
  std::string bytes;
  enum class damage { none, corrupt, truncated, trailing_bytes, wrong_length } harm = damage::none;
};

std::vector<std::uint8_t> brotli_compress(const std::string& bytes);

// Owns its streams and arrays; `table` points into them, so a fixture is neither copied nor
// moved.
class fixture_table {
 public:
  explicit fixture_table(const std::vector<fixture_page>& pages);
  fixture_table(const fixture_table&) = delete;
  fixture_table& operator=(const fixture_table&) = delete;

  page_table table;

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<displacement_pair> pairs_;
  std::vector<page_entry> entries_;
};

}  // namespace qelto::pages::testing
