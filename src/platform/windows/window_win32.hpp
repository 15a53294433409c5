// One top-level window with its web view.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "src/platform/platform.hpp"
#include "src/platform/windows/embedded_webview.hpp"
#include "src/platform/windows/fullscreen_win32.hpp"

namespace qelto::platform::windows {

class application_win32;

class window_win32 : public web_window {
 public:
  // Creates the (still hidden) window; nothing when the system refuses.
  static std::unique_ptr<window_win32> create(application_win32& app, const window_spec& options,
                                              HICON icon);
  ~window_win32() override;

  void attach(std::unique_ptr<embedded_webview> view);
  void show_first_time();  // shown, not maximised (full screen in the till mode), with the focus

  void load_url(std::string_view address) override;
  void restore() override;
  void show() override;
  void focus() override;

  [[nodiscard]] HWND handle() const { return window_; }
  // The window's full screen: F11 here or in the page, and a page element's, both of which the
  // web view posts to the window (embedded_webview.hpp).
  [[nodiscard]] fullscreen_win32& fullscreen() { return *fullscreen_; }

 private:
  window_win32(application_win32& app, const window_spec& options);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param);
  LRESULT handle_message(UINT message, WPARAM w_param, LPARAM l_param);
  void close_view_and_window();

  application_win32& app_;
  std::string label_;
  int min_inner_width_;
  int min_inner_height_;
  HBRUSH background_;
  bool start_fullscreen_;
  HWND window_ = nullptr;
  std::optional<fullscreen_win32> fullscreen_;
  std::unique_ptr<embedded_webview> view_;
};

// `inner` logical pixels as the outer size of a window with these styles at `dpi`.
[[nodiscard]] SIZE outer_size_for(int inner_width, int inner_height, DWORD style,
                                  DWORD extended_style, UINT dpi);

}  // namespace qelto::platform::windows
