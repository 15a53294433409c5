// The platform-free types that the shell, the policy and the platform layers share: the handle
// every callback of the shell is handed (find a window by label, reach the system opener), the
// window it finds, a colour and an icon's pixels. Depends on nothing but the standard library.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qelto {

// A window together with its web view. Operations never report: their results are ignored.
class web_window {
 public:
  virtual ~web_window() = default;
  // Asks the web view to navigate to `address` (this navigation passes the navigation hook).
  virtual void load_url(std::string_view address) = 0;
  virtual void restore() = 0;  // from the minimised state
  virtual void show() = 0;
  virtual void focus() = 0;  // bring to the foreground
};

class application_handle {
 public:
  virtual ~application_handle() = default;
  // The window carrying `label`, or null; the pointer is valid until the callback returns.
  [[nodiscard]] virtual web_window* find_window(std::string_view label) = 0;
  // Hands `address` to the system's default handler; asynchronous, the result is ignored.
  virtual void open_with_system(std::string_view address) = 0;

 protected:
  application_handle() = default;
  application_handle(const application_handle&) = default;
  application_handle& operator=(const application_handle&) = default;
};

}  // namespace qelto

namespace qelto::platform {

struct rgba_colour {
  std::uint8_t red, green, blue, alpha;
};

// Pixels as 8-bit red, green, blue, alpha, rows from the top.
struct icon_image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace qelto::platform
