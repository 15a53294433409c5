/*
 * Finds a built-in page by key and unpacks it. The key's hash picks a displacement pair, the pair
 * gives one slot, and the key stored there confirms or refuses the match without any probing. Only
 * then is the entry's Brotli stream decoded.
 */
#include "src/pages/page_table.hpp"

#include <brotli/decode.h>

#include "src/pages/page_slot.hpp"

namespace qelto::pages {

std::size_t slot_for_key(std::uint64_t hash_key, std::span<const displacement_pair> pairs,
                         std::size_t entry_count, std::string_view key) {
  const page_key_hash hash = hash_page_key(hash_key, key);
  return slot_under(hash, pairs[pair_index(hash, pairs.size())], entry_count);
}

const page_entry* find_page_entry(const page_map& map, std::string_view key) {
  // Both sizes are divisors in the slot formula, so an empty table must stop here.
  if (map.pairs.empty() || map.entries.empty()) return nullptr;
  const page_entry& entry =
      map.entries[slot_for_key(map.hash_key, map.pairs, map.entries.size(), key)];
  // Keys outside the table also hash to some slot, so only this comparison tells a hit from a
  // miss.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> decompress_page(std::span<const std::uint8_t> stored,
                                           std::size_t expected_length) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::string page(expected_length, '\0');
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  std::size_t available_out = page.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(page.data());
  // One call suffices because the buffer has the full expected size: a longer page ends as "needs
  // more output", a truncated stream as "needs more input", and neither is success.
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(decoder);
  // The whole stream, nothing after it, and exactly the recorded length.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) {
    return std::nullopt;
  }
  return page;
}

std::optional<std::string> lookup_page(const page_table& table, std::string_view key) {
  const page_entry* entry = find_page_entry(table.pages, key);
  if (entry == nullptr) return std::nullopt;
  return decompress_page(entry->stored, entry->page_length);
}

}  // namespace qelto::pages
