// The main window's fixed settings.
#pragma once

#include <string_view>

#include "qelto/config/brand_values.hpp"

namespace qelto::config::main_window {

inline constexpr std::string_view label = "main";
inline constexpr int inner_width = 1280;
inline constexpr int inner_height = 820;
inline constexpr int min_inner_width = 380;
inline constexpr int min_inner_height = 560;
inline constexpr std::string_view background = brand::background;

}  // namespace qelto::config::main_window
