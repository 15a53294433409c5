// Reading one page-to-shell bridge message (format in src/policy/page_bridge.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace qelto::policy {

// Largest id the page can count to exactly (2^53 - 1).
inline constexpr std::uint64_t max_message_id = (std::uint64_t{1} << 53) - 1;

struct bridge_message {
  std::uint64_t id = 0;
  std::string cmd;
  json::object args;
};

struct bridge_message_read {
  std::optional<bridge_message> message;  // set when the text is a well-formed message
  // The message's id whenever it could be read, so that a malformed call can still be answered.
  std::optional<std::uint64_t> id;
  std::string_view error;  // why the message is malformed; empty on success
};

// Exactly one JSON object with exactly the members "id" (an integer 0..2^53-1), "cmd" (a
// string) and "args" (an object), in any order.
[[nodiscard]] bridge_message_read read_bridge_message(std::string_view text);

}  // namespace qelto::policy
