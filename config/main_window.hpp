// The main window's fixed settings.
#pragma once

#include <string_view>

#include "qelto/config/brand_values.hpp"

namespace qelto::config {

// What the setup step sets on a window beside its label, first page and title.
struct window_settings {
  int inner_width;  // logical pixels
  int inner_height;
  int min_inner_width;
  int min_inner_height;
  std::string_view background;  // a colour text, read by the colour rule
  bool fullscreen = false;      // opens full screen, without a frame (the till mode)
};

namespace main_window {

// Of the window and of its web view; the new-window hook and a second launch find it by it.
inline constexpr std::string_view label = "main";
inline constexpr window_settings settings{
    .inner_width = 1280,
    .inner_height = 820,
    .min_inner_width = 380,
    .min_inner_height = 560,
    .background = brand::background,
    .fullscreen = brand::fullscreen,
};

}  // namespace main_window
}  // namespace qelto::config
