// The handoff decoder on arbitrary messages: the first byte picks the dwData (the current form,
// the older one, or another value), the rest is the payload. Decoding never reads past the
// declared size, always yields well-formed UTF-8, and the current form round-trips what the
// sender encodes from the same bytes taken as UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "src/handoff/payload.hpp"
#include "src/handoff/utf8.hpp"
#include "src/text/utf8.hpp"

namespace {

using namespace qelto;

void require(bool condition) {
  if (!condition) std::abort();
}

void check_launch(const handoff::launch& launch) {
  require(text::is_valid_utf8(launch.working_directory));
  for (const std::string& argument : launch.arguments) require(text::is_valid_utf8(argument));
}

// The bytes as UTF-16 units (little-endian pairs), split at U+0000 into the working directory
// and the arguments, as the sender's command line could never carry a NUL.
std::vector<std::u16string> as_utf16_pieces(std::string_view bytes) {
  std::vector<std::u16string> pieces(1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(unit);
    }
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uintptr_t forms[] = {handoff::message_id, handoff::legacy_message_id, 0, 1544};
  const std::uintptr_t dw_data = forms[data[0] % 4];
  // An exact copy, so that a read past the declared size is a heap overflow.
  const std::vector<std::uint8_t> payload(data + 1, data + size);
  const auto decoded = handoff::decode_message(dw_data, payload.data(), payload.size());
  require(decoded.has_value() ==
          (dw_data == handoff::message_id || dw_data == handoff::legacy_message_id));
  if (decoded) check_launch(*decoded);

  // Encoding what a sender would hand over, then decoding it, gives back each piece in UTF-8.
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::u16string> pieces = as_utf16_pieces(bytes);
  const std::vector<std::u16string> arguments(pieces.begin() + 1, pieces.end());
  const std::string encoded = handoff::encode_payload(pieces.front(), arguments);
  const auto round_trip =
      handoff::decode_message(handoff::message_id, encoded.data(), encoded.size());
  require(round_trip.has_value());
  check_launch(*round_trip);
  require(round_trip->working_directory == handoff::utf16_to_utf8(pieces.front()));
  require(round_trip->arguments.size() == arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    require(round_trip->arguments[i] == handoff::utf16_to_utf8(arguments[i]));
  }
  return 0;
}
