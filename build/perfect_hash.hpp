// Builds a perfect hash for the page table: hash, displace and compress (CHD; Belazzougui,
// Botelho and Dietzfelbinger), over SipHash-1-3-128, placing keys by the slot formula of
// src/pages/page_slot.hpp that the lookup uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/pages/page_slot.hpp"

namespace qelto::build {

struct perfect_hash {
  std::uint64_t hash_key = 0;
  std::vector<pages::displacement_pair> pairs;
  std::vector<std::size_t> slot_of_key;  // slot_of_key[i]: the slot of keys[i]
};

// A perfect hash with one slot per key, the same for the same keys in the same order. The keys
// must be distinct. No keys: no pairs and no slots.
[[nodiscard]] perfect_hash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace qelto::build
