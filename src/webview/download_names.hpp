// The names under which downloads are saved: the page's suggested name reduced to a plain file
// name, and the numbered names of further copies, so that no download replaces a file.
// Platform-free; the platform layer tries the names in turn until one is free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelto {

inline constexpr std::string_view fallback_download_name = "download";
// Room for " (9999)" within the 255 bytes that file systems allow for one name.
inline constexpr std::size_t longest_download_name = 240;

// The last path component (after any "/" or "\"), without control characters (bytes below 0x20
// and 0x7F) and without leading dots; cut to longest_download_name bytes at a UTF-8 character
// boundary, keeping a short extension; "download" when nothing remains.
[[nodiscard]] inline std::string plain_download_name(std::string_view suggested) {
  const std::size_t separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  std::string name;
  name.reserve(suggested.size());
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (name.empty() && c == '.') continue;
    name.push_back(c);
  }
  if (name.size() > longest_download_name) {
    constexpr std::size_t longest_kept_extension = 16;
    const std::size_t dot = name.rfind('.');
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= longest_kept_extension ? name.substr(dot)
                                                                                : std::string();
    std::size_t cut = longest_download_name - extension.size();
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut) + extension;
  }
  return name.empty() ? std::string(fallback_download_name) : name;
}

// "name (n).ext" for copy n >= 1 of "name.ext" (the extension after the last dot; none when the
// name has no dot), and `name` itself for n = 0.
[[nodiscard]] inline std::string numbered_download_name(std::string_view name, unsigned copy) {
  if (copy == 0) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(copy) + ")" + std::string(extension);
}

}  // namespace qelto
