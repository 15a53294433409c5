// SipHash (Aumasson and Bernstein, "SipHash: a fast short-input PRF"), in its 128-bit output
// form. The page table uses SipHash-1-3; the round counts are parameters so that the reference
// SipHash-2-4 vectors can check the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelto::pages {

struct siphash_128_result {
  std::uint64_t h1;  // the first 64-bit half of the output (output bytes 0 to 7, little-endian)
  std::uint64_t h2;  // the second half (output bytes 8 to 15)
};

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct state {
  std::uint64_t v0, v1, v2, v3;

  constexpr void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

constexpr std::uint64_t load_le64(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace siphash_detail

// SipHash-c-d with 128-bit output of `message` under the key (k0, k1), where k0 is the key's
// bytes 0 to 7 and k1 its bytes 8 to 15, each read little-endian.
template <int compression_rounds, int finalization_rounds>
constexpr siphash_128_result siphash_128(std::uint64_t k0, std::uint64_t k1,
                                         std::string_view message) {
  siphash_detail::state s{
      .v0 = k0 ^ 0x736f6d6570736575ULL,
      .v1 = k1 ^ 0x646f72616e646f6dULL ^ 0xee,  // 0xee: the 128-bit form
      .v2 = k0 ^ 0x6c7967656e657261ULL,
      .v3 = k1 ^ 0x7465646279746573ULL,
  };
  const std::size_t length = message.size();
  const std::size_t whole_words_end = length - length % 8;
  const auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < compression_rounds; ++i) s.round();
    s.v0 ^= m;
  };
  for (std::size_t at = 0; at < whole_words_end; at += 8) {
    compress(siphash_detail::load_le64(message, at, 8));
  }
  // The last word: the remaining bytes, and the message length's low byte on top.
  compress(siphash_detail::load_le64(message, whole_words_end, length % 8) |
           (static_cast<std::uint64_t>(length & 0xff) << 56));

  s.v2 ^= 0xee;
  for (int i = 0; i < finalization_rounds; ++i) s.round();
  const std::uint64_t h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  for (int i = 0; i < finalization_rounds; ++i) s.round();
  const std::uint64_t h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {h1, h2};
}

// SipHash-1-3, 128-bit output: the page table's hash.
constexpr siphash_128_result siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                           std::string_view message) {
  return siphash_128<1, 3>(k0, k1, message);
}

}  // namespace qelto::pages
