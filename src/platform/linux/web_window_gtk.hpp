// A GtkWindow with its WebKitWebView, as the shell's callbacks see it.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "src/webview/interface_types.hpp"

namespace qelto::platform::gtk {

class web_window_gtk final : public web_window {
 public:
  // Both are borrowed: the application owns the window while it is open, the window its view.
  web_window_gtk(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

  void load_url(std::string_view address) override;
  void restore() override;
  void show() override;
  void focus() override;

  [[nodiscard]] GtkWindow* window() const { return window_; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
};

}  // namespace qelto::platform::gtk
