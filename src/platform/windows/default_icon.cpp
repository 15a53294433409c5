#include "src/platform/windows/default_icon.hpp"

#include <algorithm>
#include <utility>

namespace qelto::platform::windows {
namespace {

// Releases the icon and both of its bitmaps however the algorithm leaves.
class icon_resources {
 public:
  icon_resources(icon_system& system, HICON icon) : system_(system), icon_(icon) {}
  ~icon_resources() {
    if (info_.hbmColor != nullptr) system_.release_bitmap(info_.hbmColor);
    if (info_.hbmMask != nullptr) system_.release_bitmap(info_.hbmMask);
    system_.release_icon(icon_);
  }
  icon_resources(const icon_resources&) = delete;
  icon_resources& operator=(const icon_resources&) = delete;

  ICONINFO& info() { return info_; }

 private:
  icon_system& system_;
  HICON icon_;
  ICONINFO info_{};
};

}  // namespace

int icon_system::metric(int index) {
  return GetSystemMetrics(index);
}

HMODULE icon_system::executable() {
  return GetModuleHandleW(nullptr);
}

HICON icon_system::load_icon(HMODULE module, WORD resource, int width, int height) {
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

bool icon_system::icon_bitmaps(HICON icon, ICONINFO& info) {
  return GetIconInfo(icon, &info) != 0;
}

int icon_system::read_pixels(HBITMAP bitmap, int width, int height,
                             std::vector<std::uint8_t>& pixels) {
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // negative: rows from the top
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 0;
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return rows;
}

void icon_system::release_bitmap(HBITMAP bitmap) {
  DeleteObject(bitmap);
}

void icon_system::release_icon(HICON icon) {
  DestroyIcon(icon);
}

std::optional<icon_image> load_default_icon(icon_system& system) {
  // The system's icon size; a metric below 1 means 32.
  const int metric_width = system.metric(SM_CXICON);
  const int metric_height = system.metric(SM_CYICON);
  const int width = metric_width < 1 ? 32 : metric_width;
  const int height = metric_height < 1 ? 32 : metric_height;

  // The running executable; without one there is no icon.
  HMODULE module = system.executable();
  if (module == nullptr) return std::nullopt;

  // The group's best image for that size, scaled by the system.
  HICON icon = system.load_icon(module, default_icon_resource, width, height);
  if (icon == nullptr) return std::nullopt;
  icon_resources resources(system, icon);  // bitmaps and icon released on every path from here

  // Colour and mask bitmaps; a monochrome icon has no colour bitmap, and so no icon.
  if (!system.icon_bitmaps(icon, resources.info()) || resources.info().hbmColor == nullptr) {
    return std::nullopt;
  }

  // The colour pixels, all rows or nothing.
  std::vector<std::uint8_t> pixels;
  if (system.read_pixels(resources.info().hbmColor, width, height, pixels) < height) {
    return std::nullopt;
  }

  // No alpha at all: the transparency is in the mask, opaque where its pixel is 0.
  const std::size_t pixel_count = pixels.size() / 4;
  bool any_alpha = false;
  for (std::size_t i = 0; i < pixel_count && !any_alpha; ++i) any_alpha = pixels[i * 4 + 3] != 0;
  if (!any_alpha) {
    std::vector<std::uint8_t> mask;
    if (resources.info().hbmMask == nullptr ||
        system.read_pixels(resources.info().hbmMask, width, height, mask) < height) {
      return std::nullopt;
    }
    const std::size_t common = std::min(pixel_count, mask.size() / 4);
    for (std::size_t i = 0; i < common; ++i) pixels[i * 4 + 3] = mask[i * 4] == 0 ? 255 : 0;
  }

  // BGRA to RGBA.
  for (std::size_t i = 0; i < pixel_count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);

  return icon_image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    std::move(pixels)};
}

}  // namespace qelto::platform::windows

namespace qelto::platform {

std::optional<icon_image> load_default_window_icon() {
  windows::icon_system system;
  return windows::load_default_icon(system);
}

}  // namespace qelto::platform
