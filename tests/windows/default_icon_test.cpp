/*
 * Checks how the default window icon becomes RGBA pixels and that every handle taken on the way is
 * given back. load_default_icon makes its system calls through icon_system; recording_system
 * passes them on to the real ones, replaces single results and keeps count. The tests feed it the
 * real resource, small icons made in memory and failing calls, then compare the pixels and expect
 * the counts of icons and bitmaps to be back at zero.
 */
#include "src/platform/windows/default_icon.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

namespace qelto::platform::windows {
namespace {

// The real Win32 calls, with what a test replaces and a count of what was acquired and released.
class recording_system : public icon_system {
 public:
  // Answers every metric asked for, so width and height are always replaced together.
  std::optional<int> metric_value;  // nothing: the system's own
  HMODULE module_override = nullptr;
  // Counted and released like a loaded icon, so the handle is gone after one load_default_icon
  // call and each test makes its own.
  HICON icon_override = nullptr;  // handed out instead of loading a resource
  // Taken off the number of rows that a read reports; the real read still takes place.
  int rows_short_by = 0;
  int loaded_width = 0, loaded_height = 0;
  // The first two are balances, up when a handle is acquired and down when it is released: above
  // zero is a leak, below zero a double release. pixel_reads only grows.
  int icons_out = 0, bitmaps_out = 0, pixel_reads = 0;

  int metric(int index) override {
    return metric_value ? *metric_value : icon_system::metric(index);
  }
  HMODULE executable() override {
    return module_override != nullptr ? module_override : icon_system::executable();
  }
  HICON load_icon(HMODULE module, WORD resource, int width, int height) override {
    loaded_width = width;
    loaded_height = height;
    HICON icon = icon_override != nullptr ? icon_override
                                          : icon_system::load_icon(module, resource, width, height);
    icons_out += icon != nullptr;
    return icon;
  }
  bool icon_bitmaps(HICON icon, ICONINFO& info) override {
    const bool ok = icon_system::icon_bitmaps(icon, info);
    // Each bitmap handle received is the caller's to delete. They are counted one by one because a
    // monochrome icon has a mask but no colour bitmap.
    bitmaps_out += (info.hbmColor != nullptr) + (info.hbmMask != nullptr);
    return ok;
  }
  int read_pixels(HBITMAP bitmap, int width, int height,
                  std::vector<std::uint8_t>& pixels) override {
    ++pixel_reads;
    return icon_system::read_pixels(bitmap, width, height, pixels) - rows_short_by;
  }
  void release_bitmap(HBITMAP bitmap) override {
    --bitmaps_out;
    icon_system::release_bitmap(bitmap);
  }
  void release_icon(HICON icon) override {
    --icons_out;
    icon_system::release_icon(icon);
  }
};

// A 2 × 2 icon made in memory: colour pixels as B, G, R, A bytes (or no colour bitmap at all:
// monochrome), and the AND mask's four bits, row by row.
HICON make_icon(const std::vector<std::uint8_t>* bgra, const bool mask_bits[4]) {
  // Monochrome bitmaps have rows padded to 16 bits; a monochrome icon's mask is twice as tall.
  const int mask_rows = bgra == nullptr ? 4 : 2;
  // One word holds a whole row here, as two pixels at one bit each are padded to 16 bits. For a
  // monochrome icon the two extra rows below the AND mask stay zero.
  std::vector<std::uint16_t> mask_words(static_cast<std::size_t>(mask_rows), 0);
  for (int row = 0; row < 2; ++row) {
    // The leftmost pixel is the highest bit of the byte: {false, true, true, false} gives 0x40 for
    // the first row and 0x80 for the second.
    std::uint8_t byte = 0;
    if (mask_bits[row * 2]) byte |= 0x80;
    if (mask_bits[row * 2 + 1]) byte |= 0x40;
    mask_words[static_cast<std::size_t>(row)] = byte;  // little-endian: the first byte in memory
  }
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = CreateBitmap(2, mask_rows, 1, 1, mask_words.data());
  if (bgra != nullptr) info.hbmColor = CreateBitmap(2, 2, 1, 32, bgra->data());
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so the originals are deleted here; they never pass
  // through recording_system and would not show in its counts.
  DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  return icon;
}

// Nothing is replaced in this test, so the module that icon_system::executable() names must really
// contain the icon resource.
TEST(DefaultIcon, RealGroupAtTheSystemSizeWithItsOwnAlpha) {
  recording_system system;
  const auto icon = load_default_icon(system);
  ASSERT_TRUE(icon);
  const int expected = GetSystemMetrics(SM_CXICON);
  EXPECT_EQ(icon->width, static_cast<std::uint32_t>(expected));
  EXPECT_EQ(icon->height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYICON)));
  ASSERT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
  int opaque = 0, clear = 0;
  // Starts at 3 and steps by 4 to visit only the alpha byte of each R, G, B, A pixel.
  for (std::size_t i = 3; i < icon->rgba.size(); i += 4) {
    opaque += icon->rgba[i] == 255;
    clear += icon->rgba[i] == 0;
  }
  EXPECT_GT(opaque, 0);  // the artwork is not a filled square: both kinds of pixel occur
  EXPECT_GT(clear, 0);
  EXPECT_EQ(system.pixel_reads, 1);  // the PNG images carry alpha, so the mask is never read
  EXPECT_EQ(system.icons_out, 0);
  EXPECT_EQ(system.bitmaps_out, 0);
}

TEST(DefaultIcon, MetricsBelowOneMeanThirtyTwo) {
  // Both the size asked of load_icon and the size of the result must be 32, so the fallback has to
  // be applied before loading.
  for (int metric : {0, -5}) {
    recording_system system;
    system.metric_value = metric;
    const auto icon = load_default_icon(system);
    ASSERT_TRUE(icon);
    EXPECT_EQ(system.loaded_width, 32);
    EXPECT_EQ(system.loaded_height, 32);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
  }
}

TEST(DefaultIcon, AlphaAllZeroTakesTransparencyFromTheMask) {
  const std::vector<std::uint8_t> bgra = {0x10, 0x20, 0x30, 0, 0x11, 0x21, 0x31, 0,
                                          0x12, 0x22, 0x32, 0, 0x13, 0x23, 0x33, 0};
  // A set mask bit means transparent: the second and third pixels get alpha 0, the others 255. The
  // colours only change order, so B, G, R 0x10, 0x20, 0x30 comes out as 0x30, 0x20, 0x10.
  const bool mask[4] = {false, true, true, false};
  recording_system system;
  system.metric_value = 2;
  system.icon_override = make_icon(&bgra, mask);
  const auto icon = load_default_icon(system);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 255, 0x31, 0x21, 0x11, 0, 0x32,
                                                   0x22, 0x12, 0, 0x33, 0x23, 0x13, 255}));
  // One read for the colours and, once every alpha byte has turned out zero, a second for the
  // mask.
  EXPECT_EQ(system.pixel_reads, 2);
  EXPECT_EQ(system.icons_out, 0);
  EXPECT_EQ(system.bitmaps_out, 0);
}

TEST(DefaultIcon, OneAlphaByteSetKeepsEveryAlphaAndLeavesTheMaskUnread) {
  // Only the second pixel has alpha, 0x80. That is enough for the icon to count as having its own
  // alpha, so the zeros of the other three are kept as real transparency.
  const std::vector<std::uint8_t> bgra = {0x10, 0x20, 0x30, 0, 0x11, 0x21, 0x31, 0x80,
                                          0x12, 0x22, 0x32, 0, 0x13, 0x23, 0x33, 0};
  const bool mask[4] = {false, false, false, false};  // would make every pixel opaque if read
  recording_system system;
  system.metric_value = 2;
  system.icon_override = make_icon(&bgra, mask);
  const auto icon = load_default_icon(system);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0, 0x31, 0x21, 0x11, 0x80,
                                                   0x32, 0x22, 0x12, 0, 0x33, 0x23, 0x13, 0}));
  EXPECT_EQ(system.pixel_reads, 1);
  EXPECT_EQ(system.bitmaps_out, 0);
}

TEST(DefaultIcon, AbsentAndEverythingReleasedWhenItCannotBeLoaded) {
  const bool mask[4] = {false, false, false, false};
  // 2 × 2 pixels of 4 bytes each, matching the metric of 2 set for every case below.
  const std::vector<std::uint8_t> bgra(16, 0);
  struct failure_case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; the pixels and the mask are handed
    // to them instead.
    void (*arrange)(recording_system&, const std::vector<std::uint8_t>&, const bool*);
  };
  const failure_case cases[] = {
      {"monochrome icon", [](recording_system& s, const std::vector<std::uint8_t>&,
                             const bool* m) { s.icon_override = make_icon(nullptr, m); }},
      {"module without the resource",
       [](recording_system& s, const std::vector<std::uint8_t>&, const bool*) {
         // kernel32.dll is loaded in every Windows process, so the handle is valid and only the
         // resource lookup fails. No icon is acquired in this case.
         s.module_override = GetModuleHandleW(L"kernel32.dll");
       }},
      {"colour rows short",
       [](recording_system& s, const std::vector<std::uint8_t>& b, const bool* m) {
         s.icon_override = make_icon(&b, m);
         // The read then reports one row of two, which must count as a failure, with the icon and
         // both its bitmaps already acquired and still to be released.
         s.rows_short_by = 1;
       }},
  };
  for (const auto& c : cases) {
    recording_system system;
    system.metric_value = 2;
    c.arrange(system, bgra, mask);
    EXPECT_FALSE(load_default_icon(system)) << c.name;
    EXPECT_EQ(system.icons_out, 0) << c.name;
    EXPECT_EQ(system.bitmaps_out, 0) << c.name;
  }
}

}  // namespace
}  // namespace qelto::platform::windows
