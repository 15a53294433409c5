/*
 * Checks the 128-bit SipHash against reference vectors and shows that the 1-3 variant gives other
 * results than 2-4. A result is two 64-bit words, so the reference tags, given as bytes, are first
 * joined into words. The second test evaluates both variants as constants, which proves that they
 * can run in the compiler.
 */
#include "src/pages/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using qelto::pages::siphash_128;
using qelto::pages::siphash_128_result;

// The reference SipHash-2-4 128-bit vectors: key bytes 00..0f, message bytes 00..(n-1).
struct reference_vector {
  std::size_t length;
  std::array<std::uint8_t, 16> tag;
};

// The lengths sit around the 8-byte words the hash reads: 0 to 7 leave only a partial word, 56 is
// seven whole words, and 63 leaves the longest remainder.
constexpr reference_vector reference_vectors[] = {
    {0,
     {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02,
      0x93}},
    {1,
     {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc,
      0x45}},
    {2,
     {0x81, 0x77, 0x22, 0x8d, 0xa4, 0xa4, 0x5d, 0xc7, 0xfc, 0xa3, 0x8b, 0xde, 0xf6, 0x0a, 0xff,
      0xe4}},
    {7,
     {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82,
      0x39}},
    {56,
     {0x19, 0x38, 0xf2, 0xcf, 0x72, 0xd5, 0x4e, 0xe9, 0x7e, 0x94, 0x16, 0x6f, 0xa9, 0x1d, 0x2a,
      0x36}},
    {62,
     {0x58, 0x53, 0x54, 0x23, 0x21, 0xf5, 0x67, 0xa0, 0x05, 0xd5, 0x47, 0xa4, 0xf0, 0x47, 0x59,
      0xbd}},
    {63,
     {0x51, 0x50, 0xd1, 0x77, 0x2f, 0x50, 0x83, 0x4a, 0x50, 0x3e, 0x06, 0x9a, 0x97, 0x3f, 0xbd,
      0x7c}},
};

// Byte i lands at bit 8 * i, whatever the byte order of the machine: bytes 00 to 07 give
// 0x0706050403020100, which is k0 below.
std::uint64_t le64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

TEST(Siphash, MatchesTheReferenceVectorsOfSiphash24128) {
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  std::string message;
  // One message of 64 bytes serves all vectors, as the longest takes its first 63.
  for (int i = 0; i < 64; ++i) message.push_back(static_cast<char>(i));
  for (const auto& vector : reference_vectors) {
    // Each message in an exactly sized buffer, so that a sanitizer sees an over-read.
    const std::string exact = message.substr(0, vector.length);
    const siphash_128_result result = siphash_128<2, 4>(k0, k1, exact);
    EXPECT_EQ(result.h1, le64(vector.tag.data())) << "length " << vector.length;
    EXPECT_EQ(result.h2, le64(vector.tag.data() + 8)) << "length " << vector.length;
  }
}

TEST(Siphash, OneThreeDiffersFromTwoFourAndIsUsableAtCompileTime) {
  constexpr auto one_three = qelto::pages::siphash13_128(0, 0x3a55cde48e4e284eULL, "/index.html");
  constexpr auto two_four = siphash_128<2, 4>(0, 0x3a55cde48e4e284eULL, "/index.html");
  // A failure here stops the build, not the test run.
  static_assert(one_three.h1 != two_four.h1);
  EXPECT_NE(one_three.h2, two_four.h2);
}

}  // namespace
