#include "src/handoff/payload.hpp"

#include "src/handoff/utf8.hpp"
#include "src/text/utf8.hpp"

namespace qelto::handoff {
namespace {

launch split_launch(std::string_view text, char separator) {
  launch result;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (first) {
      result.working_directory = std::string(piece);
      first = false;
    } else {
      result.arguments.emplace_back(piece);
    }
    if (end == std::string_view::npos) return result;
    start = end + 1;
  }
}

}  // namespace

std::string encode_payload(std::u16string_view working_directory,
                           const std::vector<std::u16string>& arguments) {
  std::string payload = utf16_to_utf8(working_directory);
  for (const std::u16string& argument : arguments) {
    payload.push_back('\0');
    payload.append(utf16_to_utf8(argument));
  }
  return payload;
}

std::optional<launch> decode_message(std::uintptr_t dw_data, const void* data, std::size_t size) {
  if (dw_data != message_id && dw_data != legacy_message_id) return std::nullopt;
  if (size > max_payload_bytes) return std::nullopt;  // before anything is allocated for it
  std::string_view bytes;
  if (data != nullptr) bytes = std::string_view(static_cast<const char*>(data), size);
  if (dw_data == message_id) return split_launch(text::decode_utf8_lossy(bytes), '\0');
  // The older form runs to its first NUL, never past the bytes the message declares.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    bytes = bytes.substr(0, nul);
  }
  return split_launch(text::decode_utf8_lossy(bytes), '|');
}

}  // namespace qelto::handoff
