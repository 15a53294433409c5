// The web view of one window over the WebView2 SDK, as the adapter's files share it: the
// runtime's objects of the live web view, and the object that keeps a window's web view for its
// whole life. Each concern registers its handlers from a file of its own (navigation_signals,
// load_failures, local_scheme, start_probe, page_bridge, page_dialogs, site_permissions,
// site_zoom, process_failures, browser_recovery, fullscreen_events); webview2_adapter.cpp makes,
// adopts and closes the web view. The runtime's own user agent is left alone: setting one
// clears the Sec-CH-UA client hints and navigator.userAgentData, which sign-in hosts check.
#pragma once

#include <windows.h>
// windows.h first
#include <WebView2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/windows/com_objects.hpp"
#include "src/platform/windows/embedded_webview.hpp"
#include "src/platform/windows/script_dialogs.hpp"
#include "src/platform/windows/webview_decisions.hpp"
#include "src/webview/failed_start_hold.hpp"

namespace qelto::platform::windows {

using create_environment_fn = HRESULT STDAPICALLTYPE(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// What the runtime answered to one request for a web view.
struct creation_result {
  HRESULT result = S_OK;
  com_ptr<ICoreWebView2Environment> environment;
  com_ptr<ICoreWebView2Controller> controller;
};
using creation_done = std::function<void(creation_result)>;

// Asks the runtime for an environment over the data folder and then for a controller in
// `window`. `done` runs once, from the runtime's callbacks on this thread, unless starting fails
// (the result of that is returned). The callbacks own everything they use: whoever asked may be
// gone by the time they run.
HRESULT start_creation(create_environment_fn* create_environment, HWND window,
                       const webview_settings& settings, creation_done done);

// Where the close navigates the page, so that its beforeunload runs.
inline constexpr wchar_t leave_address[] = L"about:blank";

// The web view's address, or empty.
[[nodiscard]] std::string source_of(ICoreWebView2& view);

// A local request's answer as a WebView2 response.
[[nodiscard]] com_ptr<ICoreWebView2WebResourceResponse> page_response(
    ICoreWebView2Environment& environment, const local_answer& answer);

// A probe request of the bootstrap page whose answer waits for the check of the start address.
struct pending_probe {
  com_ptr<ICoreWebView2WebResourceRequestedEventArgs> args;
  com_ptr<ICoreWebView2Deferral> deferral;
};

// A script dialog of the page that waits for the window to show it.
struct pending_dialog {
  com_ptr<ICoreWebView2> view;  // whose page asked
  com_ptr<ICoreWebView2ScriptDialogOpeningEventArgs> args;
  com_ptr<ICoreWebView2Deferral> deferral;
  std::uint64_t document = 0;  // the web view's document_ when it asked
  script_dialog_kind kind = script_dialog_kind::alert;
  std::wstring message;
  std::wstring default_text;
};

// The runtime's objects of one web view, and the handlers registered on it.
struct live_webview {
  com_ptr<ICoreWebView2Environment> environment;
  com_ptr<ICoreWebView2Controller> controller;
  com_ptr<ICoreWebView2> view;
  std::vector<std::function<void()>> unregister;  // one per handler
  // By request number; dropped unanswered (their deferrals released) with the web view.
  std::map<WPARAM, pending_probe> probes;
  std::map<WPARAM, pending_dialog> dialogs;  // the same, for script dialogs not yet shown
  std::size_t scripts_pending = 0;           // document scripts whose adding has not completed
  bool first_page_due = false;               // the first page waits for them
};

// The web view of one window for its whole life: it survives the runtime's browser process,
// whose loss takes the runtime's web view with it, by making a new one with the same settings.
class webview_core : public std::enable_shared_from_this<webview_core> {
 public:
  webview_core(HWND window, webview_settings settings, create_environment_fn* create_environment)
      : window_(window), settings_(std::move(settings)), create_environment_(create_environment) {
    GetClientRect(window_, &bounds_);
  }
  ~webview_core() { close(); }
  webview_core(const webview_core&) = delete;
  webview_core& operator=(const webview_core&) = delete;

  // Takes a created controller into use: size, visibility, colour, handlers, first page.
  std::optional<std::string> adopt(creation_result created);

  void set_bounds(const RECT& client_area) {
    bounds_ = client_area;
    if (live_.controller) live_.controller->put_Bounds(bounds_);
  }
  void set_visible(bool visible) {
    visible_ = visible;
    if (live_.controller) live_.controller->put_IsVisible(visible ? TRUE : FALSE);
  }
  void focus() {
    if (live_.controller) live_.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void parent_moved() {
    if (live_.controller) live_.controller->NotifyParentWindowPositionChanged();
  }
  void navigate(std::string_view address) {
    if (live_.view) live_.view->Navigate(to_wide(address).c_str());
  }
  void start_probe_checked(WPARAM request, start_probe_outcome outcome);
  void show_script_dialog(WPARAM dialog);
  void recovery_due();
  // Leaving with unsaved work (leave_page.cpp).
  [[nodiscard]] bool ask_to_close();
  void leave_page();
  void stay_on_page();
  // Runs the oldest work that a handler left for after its event (webview_after_event_message).
  void run_after_event();
  void close();

 private:
  void attach_handlers();
  // One per concern, each in the file of its name.
  void attach_navigation_signals(const std::shared_ptr<navigation_targets>& targets);
  void attach_load_failures(const std::shared_ptr<navigation_targets>& targets);
  void attach_process_failures();
  void attach_browser_exit();
  void attach_local_scheme();
  void attach_page_bridge();
  void attach_fullscreen_events();
  void attach_page_dialogs();
  void attach_site_permissions();
  void attach_site_zoom();

  // One document script's adding completed (or failed); the first page loads after the last.
  void script_added();
  void answer_start_probe(ICoreWebView2& sender, ICoreWebView2WebResourceRequestedEventArgs& args);
  [[nodiscard]] com_ptr<ICoreWebView2WebResourceResponse> probe_response(
      start_probe_outcome outcome);
  void defer_script_dialog(ICoreWebView2& sender, ICoreWebView2ScriptDialogOpeningEventArgs& args);
  // `work` runs from the window's messages, after the runtime's event that asks for it has
  // returned: nothing that may block or pump messages runs inside an event.
  void after_event(std::function<void()> work);
  void browser_lost();
  void follow(browser_recovery::step next);
  void recreate();
  void explain_broken_runtime();
  void release_live() {
    for (const auto& unregister : live_.unregister) unregister();
    if (live_.controller) live_.controller->Close();
    live_ = live_webview{};
  }
  // Registers `handler` with the web view's or the controller's add_NAME and keeps what removes
  // it again.
  template <typename Source, typename Handler>
  void add_handler(const com_ptr<Source>& source,
                   HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
                   HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
                   const com_ptr<Handler>& handler) {
    EventRegistrationToken token{};
    if (FAILED((source.get()->*add)(handler.get(), &token))) return;
    live_.unregister.emplace_back([source, remove, token] { (source.get()->*remove)(token); });
  }

  HWND window_;
  const webview_settings settings_;
  create_environment_fn* create_environment_;
  live_webview live_;
  RECT bounds_{};
  bool visible_ = true;
  bool closed_ = false;
  bool recreating_ = false;
  // Counts the top-level documents that have gone: each navigation that goes ahead, and each
  // reload or bootstrap page after the page's renderer ended or hung.
  std::uint64_t document_ = 0;
  std::deque<std::function<void()>> after_event_;
  // The close that waits for the page's leave question: the navigation that runs beforeunload.
  bool leaving_ = false;
  bool leave_decided_ = false;
  std::optional<std::uint64_t> leave_navigation_;
  WPARAM last_probe_ = 0;  // the number of the latest probe request or script dialog
  HANDLE browser_process_ = nullptr;
  process_failure_history failures_;
  browser_recovery recovery_;
  browser_recovery::step::kind recovery_due_ = browser_recovery::step::kind::none;
  failed_start_hold start_hold_;  // the probe after the start address failed to load
};

}  // namespace qelto::platform::windows
