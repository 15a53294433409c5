// A stand-in for the WebView2 runtime, for the adapter's tests under Wine, where no runtime can be
// had. It is written against the SDK's own header: the environment, controller and web view the
// adapter uses, with the event arguments it reads, behave as WebView2 documents them (creation
// answers arrive later through this thread's messages; a closed controller lets go of its
// handlers); every other method answers E_NOTIMPL and is recorded as called. The program that
// links it exports CreateCoreWebView2EnvironmentWithOptions and
// GetAvailableCoreWebView2BrowserVersionString as the loader DLL does, so the adapter reaches it
// by the module's name, as it reaches WebView2Loader.dll. Everything runs on one thread.
#pragma once

#include <windows.h>
// windows.h first
#include <WebView2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelto::stand_in {

struct environment_record {
  HRESULT result = S_OK;                // what the creation answered
  bool default_browser_folder = false;  // no browser folder given: the installed runtime
  std::wstring data_folder;
  std::wstring browser_arguments;
};

struct controller_record {
  HWND parent = nullptr;
  HWND own_window = nullptr;     // the web view's child window, as the runtime makes one
  std::vector<RECT> bounds;      // every put_Bounds
  std::vector<bool> visibility;  // every put_IsVisible
  int focus_moves = 0;
  int position_notices = 0;  // NotifyParentWindowPositionChanged
  int closes = 0;
  bool parent_shown_at_close = false;  // closed before its window began to go away
  std::optional<COREWEBVIEW2_COLOR> background;
  int handlers = 0;                  // registered now
  std::vector<double> zoom_factors;  // every put_ZoomFactor
};

// A WebResourceRequested filter: the old call (AddWebResourceRequestedFilter) has no source
// kinds; it behaves as documents' requests only, and not for frames of another origin.
struct resource_filter {
  std::wstring uri;  // a wildcard pattern: * any run of characters, ? one
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> source_kinds;
  friend bool operator==(const resource_filter&, const resource_filter&) = default;
};

struct webview_record {
  // Every Navigate. Each then raises NavigationStarting and NavigationCompleted later, through
  // this thread's messages (ids from 1000 on), after the page's leave question if it asks one.
  std::vector<std::wstring> navigations;
  int reloads = 0;
  std::vector<resource_filter> filters;
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> posted_messages;
  int handlers = 0;  // registered now
  // Registered now: PermissionRequested and ContentLoading.
  int site_handlers = 0;
  std::vector<std::wstring> user_agents;  // every put_UserAgent of its settings
  // Sec-CH-UA and navigator.userAgentData: a user agent set through the settings clears them.
  bool client_hints = true;
  // How many document scripts had taken effect (their adding completed) at each Navigate.
  std::vector<std::size_t> scripts_at_navigations;
  std::optional<bool> default_script_dialogs;  // put_AreDefaultScriptDialogsEnabled
};

// The user agent that a web view's settings give before the adapter changes it.
inline constexpr wchar_t default_user_agent[] =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    L"Chrome/140.0.0.0 Safari/537.36 Edg/140.0.0.0";

// What the adapter did with the runtime, since reset().
struct runtime_record {
  std::vector<environment_record> environments;
  std::vector<std::shared_ptr<controller_record>> controllers;
  std::vector<std::shared_ptr<webview_record>> webviews;
  std::vector<std::string> not_implemented;  // methods called that the stand-in lacks
  int live_objects = 0;                      // the stand-in's COM objects not yet released
  // The adapter's objects (handlers) that something still held when the stand-in let them go.
  std::vector<std::string> adapter_objects_kept;
};

// The order of the two reports of a lost browser process, which the documentation leaves open:
// ProcessFailed on the web view, and BrowserProcessExited on its environment.
enum class exit_order { failed_first, exited_first };

// What the page shown does when it is navigated away from (Navigate): nothing of its own (the
// navigation goes ahead), asks its leave question (beforeunload), or never answers.
enum class page_leave { goes, asks, hangs };
// Whether the leave question comes before NavigationStarting or after it, which the
// documentation leaves open.
enum class leave_order { question_first, starting_first };

// How the stand-in behaves.
struct runtime_options {
  const wchar_t* version = L"140.0.3485.54";  // nullptr: "no runtime installed"
  bool hold_controllers = false;              // controller answers wait for release_controllers()
  DWORD browser_process_id = 0;               // what get_BrowserProcessId answers
  std::wstring close_event;                   // a named event that a controller's Close sets
  bool source_kind_filters = true;            // the web view has ICoreWebView2_22
  bool browser_exited_event = true;           // the environment has ICoreWebView2Environment5
  page_leave leaving = page_leave::goes;
  leave_order leave_question = leave_order::question_first;
  // So many of the next environments fail (negative: every one) with `environment_failure`.
  int failing_environments = 0;
  HRESULT environment_failure = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Every web view's browser process is lost right after the web view is made.
  bool crash_on_start = false;
  exit_order crash_order = exit_order::failed_first;
};

runtime_record& record();
runtime_options& options();
void reset();  // forgets the record and restores the default options; live objects stay counted

// Whether a handler of one of the web view's events is running now (raised through the
// functions below): what may block or pump messages must not run then.
bool inside_event();

// Delivers the controller answers held back by hold_controllers, at once.
void release_controllers();

// Events of the latest web view, raised as the runtime raises them; nothing when the adapter
// registered no handler for that event.
std::optional<bool> navigation_starting(const std::wstring& uri, UINT64 id);  // Cancel's value
bool navigation_completed(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                          int http_status);
std::optional<bool> new_window_requested(const std::wstring& uri);  // Handled's value
// A failure of one of the latest web view's processes. A lost browser process is
// lose_browser_process with ProcessFailed first.
bool process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
// The latest web view's browser process ends: the web view closes, and the two reports come in
// `order`, the second through this thread's messages. Until BrowserProcessExited has been
// raised, a new environment fails with ERROR_INVALID_STATE, as the documentation warns it might.
bool lose_browser_process(exit_order order);

struct resource_answer {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};
// An answer given later, through the event's deferral.
struct deferred_answer {
  bool completed = false;                 // Complete called
  std::optional<resource_answer> answer;  // what put_Response had given by then
};
struct resource_request_outcome {
  bool handled = false;                   // a handler ran
  std::optional<resource_answer> answer;  // what put_Response gave within the event, if anything
  std::shared_ptr<const deferred_answer> deferred;  // the handler took the deferral
};
// Where a request comes from, as the runtime tells its sources apart.
enum class request_source {
  top_document,
  same_origin_frame,
  other_origin_frame,
  dedicated_worker,
  shared_worker,
  service_worker,
};
// A request of the latest web view: raised only when a registered filter matches its address,
// its context and its source; otherwise it goes to the network (nothing handled).
resource_request_outcome web_resource_requested(
    const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    request_source source = request_source::top_document);
// A string message (or, with `as_json`, a JSON value that is not a string) from `source`.
bool web_message_received(const std::wstring& source, const std::wstring& message,
                          bool as_json = false);

// An element of the page enters (true) or leaves (false) full screen: ContainsFullScreenElement
// answers so from now on, and the event is raised.
bool contains_fullscreen_element_changed(bool contains);

// A key in the page, raised on the latest controller before the page sees it, with the keyboard
// state of this thread as it stands (GetKeyState); Handled's value.
struct key_event {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT virtual_key = 0;
  bool was_down = false;   // the keyboard's auto-repeat
  bool menu_down = false;  // Alt held
};
std::optional<bool> accelerator_key_pressed(const key_event& key);
// A permission request of a page or frame of `uri`: the State the handler left (DEFAULT lets
// the runtime ask), nothing when no handler is registered.
std::optional<COREWEBVIEW2_PERMISSION_STATE> permission_requested(
    const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind);
// A new document of `uri` starts to load: the web view's Source becomes `uri`, then
// ContentLoading is raised. False when no handler is registered.
bool content_loading(const std::wstring& uri, UINT64 id);
// The user zooms the latest controller's page to `factor`: ZoomFactorChanged, which the runtime
// raises for the user's changes only, not for the adapter's own put_ZoomFactor. False when no
// handler is registered.
bool user_zoomed(double factor);

// What a script dialog's handler answered, through its deferral.
struct dialog_answer {
  bool completed = false;  // Complete called
  bool accepted = false;   // Accept called by then
  std::wstring result_text;
};
// A script dialog of a document of the latest web view, at `uri` (a frame's own address; by
// default the top-level document's Source): its answer, filled in when the deferral is completed
// (never, when the handler took none); nothing when no handler is registered.
std::shared_ptr<const dialog_answer> script_dialog_opening(
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
    const std::wstring& default_text, const std::optional<std::wstring>& uri = std::nullopt);

}  // namespace qelto::stand_in
