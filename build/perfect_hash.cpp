/*
 * Assigns each key its own slot in a table with exactly as many slots as keys. Keys are hashed
 * into buckets, and each bucket gets the first displacement pair that sends all its keys to free
 * slots. If some bucket finds none, the whole attempt is dropped and repeated under the next hash
 * key. The search uses no randomness, so its result depends only on the keys and their order.
 */
#include "build/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "src/pages/page_slot.hpp"

namespace qelto::build {
namespace {

// Keys per displacement pair, on average.
constexpr std::size_t keys_per_pair = 5;
constexpr int hash_key_attempts = 10000;

// splitmix64: a fixed sequence of hash keys, so that the same input gives the same table.
std::uint64_t next_hash_key(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt under a single hash key; returns nothing as soon as a bucket cannot be placed.
std::optional<perfect_hash> try_hash_key(std::uint64_t hash_key,
                                         const std::vector<std::string>& keys,
                                         std::size_t pair_count) {
  const std::size_t n = keys.size();
  std::vector<pages::page_key_hash> hashes;
  hashes.reserve(n);
  for (const auto& key : keys) hashes.push_back(pages::hash_page_key(hash_key, key));
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i)
    buckets[pages::pair_index(hashes[i], pair_count)].push_back(i);
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0);
  // Largest bucket first; ties by bucket index, for a deterministic result.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  perfect_hash result{.hash_key = hash_key,
                      .pairs = std::vector<pages::displacement_pair>(pair_count, {0, 0}),
                      .slot_of_key = std::vector<std::size_t>(n, 0)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> trial_slots;
  for (const std::size_t bucket_index : order) {
    const auto& bucket = buckets[bucket_index];
    // Buckets are ordered by falling size, so all later ones are empty too and keep the pair {0,
    // 0}.
    if (bucket.empty()) break;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        trial_slots.clear();
        bool fits = true;
        for (const std::size_t key_index : bucket) {
          const std::size_t slot = pages::slot_under(hashes[key_index], {d1, d2}, n);
          // A slot may be held by an earlier bucket or by another key of this one; taken does not
          // show the latter until the bucket is committed.
          if (taken[slot] ||
              std::find(trial_slots.begin(), trial_slots.end(), slot) != trial_slots.end()) {
            fits = false;
            break;
          }
          trial_slots.push_back(slot);
        }
        if (!fits) continue;
        // Committed only once the whole bucket fits, so a failed trial leaves no slot marked.
        result.pairs[bucket_index] = {d1, d2};
        for (std::size_t j = 0; j < bucket.size(); ++j) {
          taken[trial_slots[j]] = true;
          result.slot_of_key[bucket[j]] = trial_slots[j];
        }
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

perfect_hash build_perfect_hash(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  // Equal keys hash alike and collide under every displacement, so without this check all attempts
  // would be spent in vain.
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    throw std::invalid_argument("duplicate page key: " +
                                *std::adjacent_find(sorted.begin(), sorted.end()));
  }
  // Rounds up, so that a few keys still get a pair: 11 keys give (11 + 4) / 5 = 3, and 1 key gives
  // 1.
  const std::size_t pair_count = (keys.size() + keys_per_pair - 1) / keys_per_pair;
  std::uint64_t state = 0;
  for (int attempt = 0; attempt < hash_key_attempts; ++attempt) {
    if (auto result = try_hash_key(next_hash_key(state), keys, pair_count)) return *result;
  }
  throw std::runtime_error("no perfect hash found for the page keys");
}

}  // namespace qelto::build
