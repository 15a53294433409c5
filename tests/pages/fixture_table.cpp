/*
 * Turns plain strings into a page table that the lookup code can read. The constructor hashes the
 * keys to slots, compresses each page, damages the stream if the page asks for it, and files the
 * result under its slot. The views in `table` are set last, when the vectors behind them have
 * their final size.
 */
#include "tests/pages/fixture_table.hpp"

#include <brotli/encode.h>

#include <stdexcept>

#include "build/perfect_hash.hpp"

namespace qelto::pages::testing {

std::vector<std::uint8_t> brotli_compress(const std::string& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

fixture_table::fixture_table(const std::vector<fixture_page>& pages) {
  // All keys are in place before any entry views one, since a growing vector would move the bytes
  // of short strings.
  for (const auto& page : pages) keys_.push_back(page.key);
  const build::perfect_hash hash = build::build_perfect_hash(keys_);
  pairs_ = hash.pairs;
  streams_.resize(pages.size());
  entries_.resize(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::vector<std::uint8_t> stream = brotli_compress(pages[i].bytes);
    std::size_t length = pages[i].bytes.size();
    using damage = fixture_page::damage;
    switch (pages[i].harm) {
      case damage::none:
        break;
      case damage::corrupt:
        // Flipping bits through the middle of the stream breaks its Huffman codes or data.
        for (std::size_t j = 1; j < stream.size(); j += 3) stream[j] ^= 0x5A;
        break;
      case damage::truncated:
        stream.resize(stream.size() / 2);
        break;
      case damage::trailing_bytes:
        stream.push_back(0);
        break;
      case damage::wrong_length:
        // The stream still decodes, but to one byte less than the entry claims.
        length += 1;
        break;
    }
    streams_[i] = std::move(stream);
    // Entries go by slot, while keys and streams keep the order of `pages`.
    entries_[hash.slot_of_key[i]] = page_entry{keys_[i], streams_[i], length};
  }
  table.pages = page_map{.hash_key = hash.hash_key, .pairs = pairs_, .entries = entries_};
}

}  // namespace qelto::pages::testing
