// Where a key sits in a perfect-hash table of pages: the one formula that the table generator
// places keys by and the lookup finds them by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/pages/siphash.hpp"

namespace qelto::pages {

struct displacement_pair {
  std::uint32_t d1;
  std::uint32_t d2;
};

// A key's SipHash-1-3-128 under (0, hash_key), h1 and h2, in the three parts the table uses.
struct page_key_hash {
  std::uint32_t pair_selector;  // h1 >> 32: picks the key's displacement pair
  std::uint32_t f1;             // low 32 bits of h1
  std::uint32_t f2;             // low 32 bits of h2
};

[[nodiscard]] constexpr page_key_hash hash_page_key(std::uint64_t hash_key, std::string_view key) {
  const auto [h1, h2] = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(h1 >> 32), static_cast<std::uint32_t>(h1),
          static_cast<std::uint32_t>(h2)};
}

// The index of the key's displacement pair. Requires pair_count > 0.
[[nodiscard]] constexpr std::size_t pair_index(const page_key_hash& hash, std::size_t pair_count) {
  return hash.pair_selector % pair_count;
}

// The key's slot under `pair`: (d2 + f1 * d1 + f2) mod 2^32 mod entry count. Requires
// entry_count > 0.
[[nodiscard]] constexpr std::size_t slot_under(const page_key_hash& hash, displacement_pair pair,
                                               std::size_t entry_count) {
  // Unsigned 32-bit arithmetic wraps: the sum is taken modulo 2^32 as the table expects.
  const std::uint32_t mixed = pair.d2 + hash.f1 * pair.d1 + hash.f2;
  return mixed % entry_count;
}

}  // namespace qelto::pages
