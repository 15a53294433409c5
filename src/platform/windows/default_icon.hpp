// The default window icon: the executable's icon group 32512 at the system's icon size, as
// 8-bit RGBA rows from the top. The Win32 calls go through `icon_system` so that tests can give
// the algorithm other metrics, icons and bitmaps.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "src/platform/platform.hpp"

namespace qelto::platform::windows {

inline constexpr WORD default_icon_resource = 32512;

class icon_system {
 public:
  virtual ~icon_system() = default;
  [[nodiscard]] virtual int metric(int index);  // GetSystemMetrics
  [[nodiscard]] virtual HMODULE executable();
  [[nodiscard]] virtual HICON load_icon(HMODULE module, WORD resource, int width, int height);
  [[nodiscard]] virtual bool icon_bitmaps(HICON icon, ICONINFO& info);
  // Reads `width` × `height` pixels of 32 bits, rows from the top, into `pixels`; returns the
  // number of rows delivered.
  [[nodiscard]] virtual int read_pixels(HBITMAP bitmap, int width, int height,
                                        std::vector<std::uint8_t>& pixels);
  virtual void release_bitmap(HBITMAP bitmap);
  virtual void release_icon(HICON icon);
};

[[nodiscard]] std::optional<icon_image> load_default_icon(icon_system& system);

}  // namespace qelto::platform::windows
