/*
 * Checks the hash builder against the slot computation used at lookup: both must agree on each
 * key, since a table is laid out by one and read by the other. Slots must be distinct, equal input
 * must give equal output, and duplicate keys must be refused. Key counts from 1 to 1000 cover the
 * range from a single pair to 200.
 */
#include "build/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/pages/page_table.hpp"

namespace {

using qelto::build::build_perfect_hash;

TEST(PerfectHash, SendsEveryKeyToItsOwnSlotAsTheLookupComputesIt) {
  for (const std::size_t count : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/pages/" + std::to_string(i) + ".html");
    const auto hash = build_perfect_hash(keys);
    // One pair per five keys, rounded up: 7 keys give 11 / 5 = 2 pairs, 64 give 13.
    ASSERT_EQ(hash.pairs.size(), (count + 4) / 5) << count;
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot =
          qelto::pages::slot_for_key(hash.hash_key, hash.pairs, count, keys[i]);
      EXPECT_EQ(slot, hash.slot_of_key[i]) << keys[i];
      slots.insert(slot);
    }
    EXPECT_EQ(slots.size(), count) << "slots are not distinct for " << count << " keys";
  }
}

TEST(PerfectHash, IsDeterministicAndHandlesNoKeys) {
  const std::vector<std::string> keys = {"/index.html", "/index.template.html", "/a/b.css"};
  const auto first = build_perfect_hash(keys);
  const auto second = build_perfect_hash(keys);
  EXPECT_EQ(first.hash_key, second.hash_key);
  EXPECT_EQ(first.slot_of_key, second.slot_of_key);

  const auto none = build_perfect_hash({});
  EXPECT_TRUE(none.pairs.empty());
  EXPECT_TRUE(none.slot_of_key.empty());
}

// Two equal keys hash alike under any hash key, so they could not get separate slots.
TEST(PerfectHash, RefusesDuplicateKeys) {
  EXPECT_THROW((void)build_perfect_hash({"/a", "/b", "/a"}), std::invalid_argument);
}

}  // namespace
