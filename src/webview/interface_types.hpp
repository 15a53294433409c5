// The platform-free types that the shell, the policy and the platform layers share: the handle
// every callback of the shell is handed (find a window by label, reach the system opener), the
// window it finds, a colour and an icon's pixels. Depends on nothing but the standard library.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qelto {

// The latest hand-offs to the system that the hand-off limit let through; the limit
// (src/policy/handoff_rate_limit.hpp) reads and keeps it.
struct handoff_record {
  static constexpr std::size_t capacity = 3;  // the limit: this many in any two seconds
  std::array<std::chrono::steady_clock::time_point, capacity> latest{};  // oldest first
  std::size_t count = 0;
};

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
  // This application's record of its latest hand-offs to the system, kept by open_external.
  [[nodiscard]] handoff_record& recent_handoffs() { return recent_handoffs_; }

 protected:
  application_handle() = default;
  application_handle(const application_handle&) = default;
  application_handle& operator=(const application_handle&) = default;

 private:
  handoff_record recent_handoffs_;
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
