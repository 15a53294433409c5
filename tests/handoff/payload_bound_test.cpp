// The payload bound: the largest launch fits, anything longer is refused before it is read or
// anything is allocated for it. (A binary of its own: it counts every heap allocation.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/handoff/payload.hpp"
#include "tests/support/allocation_counter.hpp"

namespace qelto::handoff {
namespace {

constexpr std::size_t windows_limit_units = 32'767;  // of a command line and of a directory

TEST(PayloadBound, TheLargestLaunchFits) {
  // Every unit a three-byte character; the command line's units split into one-unit arguments
  // with one unit between them, as many as fit.
  const std::u16string directory(windows_limit_units, u'\u20AC');
  std::vector<std::u16string> arguments((windows_limit_units + 1) / 2,
                                        std::u16string(1, u'\u20AC'));
  const std::string payload = encode_payload(directory, arguments);
  EXPECT_LE(payload.size(), max_payload_bytes);
  // Nor can one long argument of the whole command line exceed it.
  const std::string single =
      encode_payload(directory, {std::u16string(windows_limit_units, u'\uFFFF')});
  EXPECT_LE(single.size(), max_payload_bytes);
  EXPECT_TRUE(decode_message(message_id, single.data(), single.size()));
}

TEST(PayloadBound, NulBytesUpToTheBoundAreEmptyArgumentsAndOneMoreIsRefused) {
  const std::string nuls(max_payload_bytes + 1, '\0');
  const auto at_bound = decode_message(message_id, nuls.data(), max_payload_bytes);
  ASSERT_TRUE(at_bound);
  EXPECT_EQ(at_bound->arguments.size(), max_payload_bytes);
  EXPECT_EQ(decode_message(message_id, nuls.data(), max_payload_bytes + 1), std::nullopt);
  EXPECT_EQ(decode_message(legacy_message_id, nuls.data(), max_payload_bytes + 1), std::nullopt);
}

TEST(PayloadBound, AnOversizedMessageIsNeitherReadNorAllocatedFor) {
  // The declared size runs far past the real buffer: reading any of it would show under ASan.
  const char small[4] = {'a', '\0', 'b', '\0'};
  for (const std::size_t size : {max_payload_bytes + 1, std::size_t{64} << 20, SIZE_MAX}) {
    const std::size_t before = test_support::heap_allocations();
    const auto current = decode_message(message_id, small, size);
    const auto legacy = decode_message(legacy_message_id, small, size);
    EXPECT_EQ(test_support::heap_allocations(), before) << size;
    EXPECT_FALSE(current) << size;
    EXPECT_FALSE(legacy) << size;
  }
}

}  // namespace
}  // namespace qelto::handoff
