/*
 * Creates the application's windows and decides when the process starts to leave and when its
 * event loop ends. create_window makes sure of the data folder and the runtime, builds a window
 * and its web view, and enters the window in windows_ under its label only when all of that
 * worked. A closing window then reports twice: window_closing marks its label and runs the leaving
 * hook once every open window is marked, and window_destroyed drops the window and quits the loop
 * after the last.
 */
#include "src/platform/windows/application_win32.hpp"

#include <filesystem>
#include <variant>

#include "config/local_origin.hpp"
#include "src/platform/windows/data_folder.hpp"
#include "src/platform/windows/system_opener.hpp"
#include "src/platform/windows/webview2_runtime.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/platform/windows/window_win32.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/policy/page_bridge.hpp"
#include "src/policy/page_scripts.hpp"
#include "src/site_settings/settings_file.hpp"
#include "src/url/url.hpp"
#include "src/webview/local_pages.hpp"

namespace qelto::platform::windows {
namespace {

// The default window icon as an HICON: a 32-bit top-down DIB (B, G, R, A) and an unused mask.
HICON icon_from_image(const std::optional<icon_image>& image) {
  if (!image || image->width == 0 || image->height == 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image->width);
  header.bV5Height = -static_cast<LONG>(image->height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Rows of 32-bit pixels need no padding, so one index serves both buffers. Red and blue change
  // places: the bytes 10, 20, 30, 255 are written as 30, 20, 10, 255.
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    out[i] = image->rgba[i + 2];
    out[i + 1] = image->rgba[i + 1];
    out[i + 2] = image->rgba[i];
    out[i + 3] = image->rgba[i + 3];
  }
  HBITMAP mask =
      CreateBitmap(static_cast<int>(image->width), static_cast<int>(image->height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are released here whether it worked or not;
  // the caller owns the icon.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// The navigation policy's verdict on an address against the start address, which is parsed once
// here; an address (or start) that does not parse is refused.
std::function<bool(std::string_view)> allowed_against(const std::string& start_address) {
  url::parse_result parsed = url::parse(start_address);
  if (!parsed) return [](std::string_view) { return false; };
  return [start = std::move(parsed).value()](std::string_view address) {
    return policy::is_allowed_address(address, start);
  };
}

}  // namespace

application_win32::application_win32(fixed_context context, std::wstring webview_loader)
    : context_(std::make_unique<const fixed_context>(std::move(context))),
      webview_loader_(std::move(webview_loader)),
      default_icon_(icon_from_image(context_->default_window_icon)) {}

application_win32::~application_win32() {
  // The windows go first, while the icon they were created with, and the context their web views
  // were given pointers into, still exist.
  windows_.clear();
  if (default_icon_ != nullptr) DestroyIcon(default_icon_);
}

std::optional<std::string> application_win32::create_window(window_spec options) {
  if (windows_.contains(options.label))
    return "a window labelled " + options.label + " already exists";

  const auto data_folder = ensure_data_folder(context_->identity.identifier);
  if (const auto* failure = std::get_if<data_folder_failure>(&data_folder)) {
    return failure->message;
  }
  // Checked before a window is made, so a missing runtime leaves no empty window behind the
  // dialog.
  if (!usable_webview_runtime(webview_loader_)) {
    show_missing_runtime_dialog();
    return std::string("the WebView2 runtime is not installed");
  }

  auto window = window_win32::create(*this, options, default_icon_);
  if (!window) return "failed to create the window: " + system_error_text(GetLastError());

  webview_settings settings;
  settings.label = options.label;
  settings.data_folder = std::get<std::wstring>(data_folder);
  settings.browser_arguments = default_browser_arguments;
  settings.background = options.background;
  settings.first_address = local_page_address("https", options.first_page);
  settings.start_address = options.start_address;
  settings.navigation_hook = std::move(options.navigation_hook);
  settings.new_window_hook = std::move(options.new_window_hook);
  settings.load_failed_hook = std::move(options.load_failed_hook);
  // The pointer stays valid because the context is const on the heap and is released only after
  // the destructor has cleared the windows.
  settings.pages = &context_->pages;
  settings.document_scripts.emplace_back(policy::page_bridge_script());
  settings.loader = webview_loader_;
  // Window and web view share one label, so it is passed for both. It is captured by value because
  // options ends with this function, while the grants are read through this at each bridge call.
  settings.bridge = [this, label = options.label](std::string_view call,
                                                  std::string_view page_address) {
    return policy::answer_bridge_call(call, page_address, label, label, context_->grants, *this)
        .to_json();
  };

  settings.is_allowed = allowed_against(options.start_address);
  settings.product_name = context_->identity.product_name;
  settings.product_version = context_->identity.version;
  settings.site_settings_file =
      std::filesystem::path(settings.data_folder) / site_settings::settings_file_name;

  auto view = create_embedded_webview(window->handle(), std::move(settings));
  if (auto* error = std::get_if<std::string>(&view)) return *error;
  window->attach(std::move(std::get<std::unique_ptr<embedded_webview>>(view)));
  window->show_first_time();
  windows_.emplace(options.label, std::move(window));
  return std::nullopt;
}

web_window* application_win32::find_window(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

void application_win32::open_with_system(std::string_view address) {
  open_with_default_handler(address);
}

void application_win32::window_closing(const std::string& label) {
  // A label counts once, and only while its window is registered, so equal sizes mean that every
  // window is closing. With two windows open, the first close gives 1 < 2 and returns; the second
  // reaches 2 and runs the hook.
  if (!windows_.contains(label) || !closing_.insert(label).second) return;
  if (closing_.size() < windows_.size() || !leaving_hook_) return;
  // Emptied before the call, so a later or nested close finds no hook to run again.
  const auto hook = std::move(leaving_hook_);
  leaving_hook_ = nullptr;
  hook();
}

void application_win32::window_destroyed(const std::string& label) {
  const auto found = windows_.find(label);
  // A window dropped during a failed create_window is not in the map, so it cannot end the loop.
  if (found == windows_.end()) return;
  windows_.erase(found);  // its window is already on its way out, so only the object goes
  closing_.erase(label);
  if (windows_.empty()) PostQuitMessage(0);
}

}  // namespace qelto::platform::windows
