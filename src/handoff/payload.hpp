// The handoff message between a second launch and the running instance: WM_COPYDATA with
// dwData 1543 (sent and received) or the older 1542 (received only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelto::handoff {

inline constexpr std::uintptr_t message_id = 1543;
inline constexpr std::uintptr_t legacy_message_id = 1542;

// The largest payload a launch can make: the working directory and the command line are each at
// most 32,767 UTF-16 units on Windows and a unit takes at most three UTF-8 bytes; the NUL before
// the first argument is one byte more, and each later NUL stands where the command line had at
// least one unit between two arguments. Anything longer comes from no launch and is refused
// unread.
inline constexpr std::size_t max_payload_bytes = std::size_t{2} * 32'767 * 3 + 1;

struct launch {
  std::string working_directory;
  std::vector<std::string> arguments;  // the sender's program path first

  bool operator==(const launch&) const = default;
};

// UTF-8 with no terminator: the working directory, then a NUL byte before each argument.
[[nodiscard]] std::string encode_payload(std::u16string_view working_directory,
                                         const std::vector<std::u16string>& arguments);

// The launch carried by a message, reading at most `size` bytes at `data` (none when `data` is
// null); nothing for a dwData that is neither form, or for a `size` above max_payload_bytes.
[[nodiscard]] std::optional<launch> decode_message(std::uintptr_t dw_data, const void* data,
                                                   std::size_t size);

}  // namespace qelto::handoff
