// What the WebView2 adapter decides, apart from the SDK: plain C++ that the cross build compiles
// without WebView2.h and the Wine tests run. The COM glue (webview2_adapter.cpp) only reads an
// event's arguments, calls one of these, and writes the answer back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/pages/page_table.hpp"
#include "src/webview/load_failure.hpp"
#include "src/webview/renderer_recovery.hpp"

namespace qelto::platform::windows {

// The web resource filters the adapter registers: the local page host under http and https.
[[nodiscard]] std::vector<std::string> local_request_filters();

// Whether the page table answers `address`: an http or https address at the local page host
// (host in any case). Any other request goes to the network as the web view would send it.
[[nodiscard]] bool is_local_request(std::string_view address);

// A local request's answer, as WebResourceResponse takes it.
struct local_answer {
  int status = 0;
  std::string_view reason;  // the status line's reason phrase (a static text)
  std::string headers;      // "Name: value\r\n" for each header, in order
  std::string body;         // bytes
};
[[nodiscard]] local_answer answer_local_request(const pages::page_table& table,
                                                std::string_view address);

// NavigationStarting: true cancels the navigation. The hook decides; without one, everything
// proceeds.
[[nodiscard]] bool cancels_navigation(const std::function<bool(std::string_view)>& hook,
                                      std::string_view target);

// NewWindowRequested: the web view never opens a window of its own (the request is always
// marked handled, with no new window given), and the hook is told the target.
struct new_window_answer {
  bool handled = true;
};
[[nodiscard]] new_window_answer answer_new_window(const std::function<void(std::string_view)>& hook,
                                                  std::string_view target);

// WebMessageReceived: the bridge's answer text to post back to the page. `message` is the
// message as a string, or nothing when it is not one (a JSON value posted by the page); the
// bridge then gets an empty call, which it answers as a malformed call. Without a bridge,
// nothing is posted.
[[nodiscard]] std::optional<std::string> answer_bridge_message(
    const std::function<std::string(std::string_view call, std::string_view page_address)>& bridge,
    const std::optional<std::string>& message, std::string_view source);

// ScriptDialogOpening: the text that the shell's dialog, titled with the product, shows. A
// dialog of a document whose origin is not the top-level document's (a frame of another site)
// names that origin first, as the runtime's own dialog names the site, so that a frame cannot
// speak as the product; a frame without an origin of its own that can be named (data:) is
// called an embedded page. about:blank and about:srcdoc frames take their creator's origin.
[[nodiscard]] std::string script_dialog_text(std::string_view message, std::string_view dialog_uri,
                                             std::string_view top_uri);

// WebView2's COREWEBVIEW2_WEB_ERROR_STATUS values, as its documentation numbers them.
enum class web_error_status : int {
  unknown = 0,
  certificate_common_name_is_incorrect = 1,
  certificate_expired = 2,
  client_certificate_contains_errors = 3,
  certificate_revoked = 4,
  certificate_is_invalid = 5,
  server_unreachable = 6,
  timeout = 7,
  error_http_invalid_server_response = 8,
  connection_aborted = 9,
  connection_reset = 10,
  disconnected = 11,
  cannot_connect = 12,
  host_name_not_resolved = 13,
  operation_canceled = 14,
  redirect_failed = 15,
  unexpected_error = 16,
  valid_authentication_credentials_required = 17,
  valid_proxy_authentication_required = 18,
};

// Why a top-level navigation failed, in the shell's terms (src/webview/load_failure.hpp
// classifies it): an HTTP error status (4xx, 5xx) first, then WebView2's error status.
[[nodiscard]] load_failure_cause cause_of(web_error_status status, int http_status_code);

// What a completed top-level navigation's failure is, or nothing when it succeeded.
[[nodiscard]] std::optional<load_failure> failure_of(bool is_success, web_error_status status,
                                                     int http_status_code);

// The target of each top-level navigation in flight, by the web view's navigation id, so that
// NavigationCompleted (which carries no address) can name the address that failed. Holds at most
// `limit` navigations; the oldest is forgotten first.
class navigation_targets {
 public:
  static constexpr std::size_t limit = 64;
  void started(std::uint64_t id, std::string target);
  [[nodiscard]] std::optional<std::string> completed(std::uint64_t id);

 private:
  std::map<std::uint64_t, std::string> targets_;
};

// How a top-level navigation ended, as NavigationCompleted reports it.
enum class navigation_end {
  other,             // failed, and the page stays (a download, a stop, a replaced navigation)
  answered,          // a server outside the local origin answered: its document committed
  shows_first_page,  // failed as the failed-load hook sends back to the bootstrap page
};

// NavigationCompleted: shows_first_page when the first page is to be loaded in place of the web
// view's error page, as the failed-load hook decides for the failed navigation's address;
// answered when a server outside the local origin answered (a success, or an HTTP status of its
// own), which lets go of the probe's hold (src/webview/failed_start_hold.hpp).
[[nodiscard]] navigation_end end_of_navigation(
    const std::function<bool(std::string_view address, load_failure why)>& hook,
    navigation_targets& targets, std::uint64_t navigation_id, bool is_success,
    web_error_status status, int http_status_code);

// WebView2's COREWEBVIEW2_KEY_EVENT_KIND values, as its documentation numbers them.
enum class key_event_kind : int {
  key_down = 0,
  key_up = 1,
  system_key_down = 2,  // with Alt, or F10
  system_key_up = 3,
};

// A key as AcceleratorKeyPressed reports it, before the page sees it.
struct key_press {
  key_event_kind kind = key_event_kind::key_down;
  unsigned virtual_key = 0;
  bool repeat = false;  // the keyboard's auto-repeat: the key was already down
  bool alt = false;
  bool control = false;
  bool shift = false;
};

// AcceleratorKeyPressed: true for F11 pressed alone (down, no repeat, no Alt, Ctrl or Shift),
// which toggles the window's full screen and is kept from the page. Every other key goes on to
// the page.
[[nodiscard]] bool toggles_fullscreen(const key_press& key);

// WebView2's COREWEBVIEW2_PROCESS_FAILED_KIND values, as its documentation numbers them.
enum class process_failed_kind : int {
  browser_process_exited = 0,
  render_process_exited = 1,
  render_process_unresponsive = 2,
  frame_render_process_exited = 3,
  utility_process_exited = 4,
  sandbox_helper_process_exited = 5,
  gpu_process_exited = 6,
  ppapi_plugin_process_exited = 7,
  ppapi_broker_process_exited = 8,
  unknown_process_exited = 9,
};

enum class process_failure_action {
  none,               // the runtime recovers by itself, or the page may still come back
  reload_page,        // the page the window showed, again
  show_first_page,    // the bootstrap page, which probes and returns to the start address
  recreate_web_view,  // the browser process is gone and the web view with it: a new one
};

// Two reports of an unresponsive page closer than this count as a page that hangs.
inline constexpr std::chrono::seconds unresponsive_repeat_window{30};

// ProcessFailed: what the web view does about each failure, from the failures before it. The
// main page's renderer ending is answered as on Linux (renderer_recovery.hpp); a page that stays
// unresponsive (the runtime reports it again every few seconds) is reloaded at its second report;
// a lost browser process takes the web view with it, so a new one is made.
class process_failure_history {
 public:
  [[nodiscard]] process_failure_action failed(process_failed_kind kind,
                                              std::chrono::steady_clock::time_point now);

 private:
  renderer_end_history renderer_ends_;
  std::optional<std::chrono::steady_clock::time_point> unresponsive_since_;
};

// A new web view after the browser process is lost, bounded and always ending somewhere. The
// runtime reports the loss twice, in no set order: ProcessFailed on the web view, and
// BrowserProcessExited on its environment once the process and its resources (the data folder
// among them) are let go; a new environment made before the second "might fail". So the new web
// view is made once both have come (or, should one never come, a little after the first), at
// once the first time and then after a back-off that doubles; a creation that fails is tried
// again the same way. A web view that has stayed up for `stable_after` starts the count afresh;
// after `attempt_limit` attempts in a row the user is told, with a way to try again or close.
class browser_recovery {
 public:
  static constexpr int attempt_limit = 5;
  static constexpr std::chrono::milliseconds first_back_off{500};
  static constexpr std::chrono::milliseconds other_report_wait{3000};
  static constexpr std::chrono::seconds stable_after{60};

  struct step {
    enum class kind {
      none,      // nothing to do now
      wait,      // the other report is due: go on at `delay` unless it comes first
      recreate,  // make a new web view after `delay`
      explain,   // the runtime stays broken: tell the user
    };
    kind what = kind::none;
    std::chrono::milliseconds delay{0};
    friend bool operator==(const step&, const step&) = default;
  };

  [[nodiscard]] step browser_failed(std::chrono::steady_clock::time_point now);  // ProcessFailed
  [[nodiscard]] step browser_exited(std::chrono::steady_clock::time_point now);  // its exit
  // The wait of a `wait` step ran out without the other report.
  [[nodiscard]] step wait_ended();
  // Making the new web view failed.
  [[nodiscard]] step creation_failed();
  void created(std::chrono::steady_clock::time_point now);
  // The user asked to try again after the explanation: a fresh count, at once.
  [[nodiscard]] step retry_asked();

 private:
  step lost(std::chrono::steady_clock::time_point now);
  step next_attempt();

  bool failed_ = false;
  bool exited_ = false;
  bool attempting_ = false;  // a new web view is due or being made
  int attempts_ = 0;         // since the last web view that stayed up
  std::optional<std::chrono::steady_clock::time_point> created_at_;
};

}  // namespace qelto::platform::windows
