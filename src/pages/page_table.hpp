// The built-in page table: the pages that ship inside the program, each as one Brotli stream
// (RFC 7932), found by key through a hash-and-displace perfect hash over SipHash-1-3-128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/pages/page_slot.hpp"

namespace qelto::pages {

struct page_entry {
  std::string_view key;                  // "/" + the file's path under web/, e.g. "/index.html"
  std::span<const std::uint8_t> stored;  // the whole file as one Brotli stream
  std::size_t page_length;               // length of the file, i.e. of the decoded stream
  // OPTIMIZATION: the generator checked the file's bytes at build time; a stream that decodes
  // to exactly page_length bytes gives those bytes, so a valid page needs no UTF-8 repair.
  bool valid_utf8 = false;
};

struct page_map {
  std::uint64_t hash_key = 0;
  std::span<const displacement_pair> pairs;
  std::span<const page_entry> entries;  // in slot order
};

// Content-security source hashes for one page.
struct page_hash_list {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// A perfect-hash map of the same kind as `page_map`, from page key to that page's hashes.
struct page_hash_map {
  std::uint64_t hash_key = 0;
  std::span<const displacement_pair> pairs;
  std::span<const page_hash_list> entries;
};

struct page_table {
  page_map pages;
  // Carried beside the pages; empty while the build configures no content-security policy.
  std::span<const std::string_view> global_hashes;
  page_hash_map per_page_hashes;
};

// The slot a key hashes to (src/pages/page_slot.hpp). Requires pair_count > 0 and
// entry_count > 0.
[[nodiscard]] std::size_t slot_for_key(std::uint64_t hash_key,
                                       std::span<const displacement_pair> pairs,
                                       std::size_t entry_count, std::string_view key);

// The entry holding exactly `key` (same length, same bytes), or null. Decompresses nothing
// and allocates nothing.
[[nodiscard]] const page_entry* find_page_entry(const page_map& map, std::string_view key);

// Decodes one whole stream of exactly `expected_length` bytes, or nothing when it does not
// decode (corrupt, truncated, trailing bytes, or another length).
[[nodiscard]] std::optional<std::string> decompress_page(std::span<const std::uint8_t> stored,
                                                         std::size_t expected_length);

// The page's bytes in a fresh buffer the caller owns, or nothing when the key is not in the
// table or its stream does not decode.
[[nodiscard]] std::optional<std::string> lookup_page(const page_table& table, std::string_view key);

// The table generated at build time from the web/ folder (with the filled bootstrap page),
// compiled in as constant data. Defined by the generated source of the CMake target
// `qelto_builtin_pages`; link that target to use it.
[[nodiscard]] const page_table& builtin_page_table();

}  // namespace qelto::pages
