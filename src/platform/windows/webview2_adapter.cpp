// The web view of a window over the WebView2 SDK (WebView2.h). The loader (WebView2Loader.dll,
// or the module the settings name) is loaded at run time, like the runtime check, so a machine
// without it still starts and gets the missing-runtime dialog.
#include <windows.h>
// windows.h first
#include <WebView2.h>
#include <shlwapi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/platform/windows/embedded_webview.hpp"
#include "src/platform/windows/run_time_function.hpp"
#include "src/platform/windows/script_dialogs.hpp"
#include "src/platform/windows/site_preferences.hpp"
#include "src/platform/windows/start_probe_winhttp.hpp"
#include "src/platform/windows/webview2_runtime.hpp"
#include "src/platform/windows/webview_decisions.hpp"
#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform::windows {
namespace {

using create_environment_fn = HRESULT STDAPICALLTYPE(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// An owning COM pointer.
template <typename T>
class com_ptr {
 public:
  com_ptr() = default;
  com_ptr(const com_ptr& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  com_ptr& operator=(com_ptr other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~com_ptr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  static com_ptr adopt(T* pointer) {
    com_ptr owned;
    owned.pointer_ = pointer;
    return owned;
  }
  static com_ptr share(T* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    return adopt(pointer);
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T** put() {
    *this = com_ptr();
    return &pointer_;
  }
  explicit operator bool() const { return pointer_ != nullptr; }
  template <typename U>
  com_ptr<U> query(const IID& iid) const {
    com_ptr<U> other;
    if (pointer_ != nullptr) pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

// IUnknown, once, for every object of the adapter's own: one interface besides IUnknown, a
// reference count that starts at one, and deletion at zero.
template <typename Interface>
class com_object : public Interface {
 public:
  explicit com_object(const IID& iid) : iid_(iid) {}
  com_object(const com_object&) = delete;
  com_object& operator=(const com_object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~com_object() = default;

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

// One COM callback interface answered by a function.
template <typename Interface, typename... Args>
class callback final : public com_object<Interface> {
 public:
  callback(const IID& iid, std::function<HRESULT(Args...)> function)
      : com_object<Interface>(iid), function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::function<HRESULT(Args...)> function_;
};

template <typename Interface, typename... Args>
com_ptr<Interface> make_callback(const IID& iid,
                                 std::type_identity_t<std::function<HRESULT(Args...)>> function) {
  return com_ptr<Interface>::adopt(new callback<Interface, Args...>(iid, std::move(function)));
}

wchar_t* co_task_copy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string take_co_task_string(wchar_t* text) {
  std::string result = text != nullptr ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return result;
}

// The environment's options: only the browser arguments differ from the runtime's defaults.
class environment_options final : public com_object<ICoreWebView2EnvironmentOptions> {
 public:
  explicit environment_options(std::wstring browser_arguments)
      : com_object(IID_ICoreWebView2EnvironmentOptions),
        browser_arguments_(std::move(browser_arguments)) {}
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    *value = co_task_copy(browser_arguments_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    browser_arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    *value = co_task_copy(language_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    *value = co_task_copy(target_version_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_;
  BOOL single_sign_on_ = FALSE;
};

std::string hresult_text(const char* what, HRESULT result) {
  return std::string(what) + ": " + system_error_text(static_cast<unsigned long>(result));
}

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
                       const webview_settings& settings, creation_done done) {
  const auto finish = std::make_shared<const creation_done>(std::move(done));
  const auto options = com_ptr<ICoreWebView2EnvironmentOptions>::adopt(
      new environment_options(settings.browser_arguments));
  const auto environment_created =
      make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                    ICoreWebView2Environment*>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [finish, window](HRESULT result, ICoreWebView2Environment* environment) {
            if (FAILED(result) || environment == nullptr) {
              (*finish)(creation_result{FAILED(result) ? result : E_FAIL, {}, {}});
              return S_OK;
            }
            const auto shared = com_ptr<ICoreWebView2Environment>::share(environment);
            const auto controller_created =
                make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                              ICoreWebView2Controller*>(
                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                    [finish, shared](HRESULT answer, ICoreWebView2Controller* controller) {
                      if (FAILED(answer) || controller == nullptr) {
                        (*finish)(creation_result{FAILED(answer) ? answer : E_FAIL, {}, {}});
                      } else {
                        (*finish)(creation_result{
                            S_OK, shared, com_ptr<ICoreWebView2Controller>::share(controller)});
                      }
                      return S_OK;
                    });
            const HRESULT started =
                environment->CreateCoreWebView2Controller(window, controller_created.get());
            if (FAILED(started)) (*finish)(creation_result{started, {}, {}});
            return S_OK;
          });
  return create_environment(nullptr, settings.data_folder.c_str(), options.get(),
                            environment_created.get());
}

// Waits up to `limit` for `process` to end, handling only the messages other threads and
// processes send to this one meanwhile (the runtime's windows live in this window), so that no
// posted message of the shell's own runs during the close.
void wait_for_process_end(HANDLE process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const DWORD waited = MsgWaitForMultipleObjectsEx(1, &process, static_cast<DWORD>(left.count()),
                                                     QS_SENDMESSAGE, 0);
    if (waited != WAIT_OBJECT_0 + 1) return;  // ended, timed out or failed
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// A local request's answer as a WebView2 response.
com_ptr<ICoreWebView2WebResourceResponse> page_response(ICoreWebView2Environment& environment,
                                                        const local_answer& answer) {
  com_ptr<IStream> body = com_ptr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  com_ptr<ICoreWebView2WebResourceResponse> response;
  environment.CreateWebResourceResponse(body.get(), answer.status, to_wide(answer.reason).c_str(),
                                        to_wide(answer.headers).c_str(), response.put());
  return response;
}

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
};

std::wstring take_co_task_wide(wchar_t* text) {
  std::wstring result = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return result;
}

// The web view's address, or empty.
std::string source_of(ICoreWebView2& view) {
  wchar_t* source = nullptr;
  if (FAILED(view.get_Source(&source))) {
    CoTaskMemFree(source);
    return {};
  }
  return take_co_task_string(source);
}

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
  void close() {
    if (closed_) return;
    closed_ = true;
    release_live();
    if (browser_process_ != nullptr) {
      wait_for_process_end(browser_process_, settings_.browser_exit_wait);
      CloseHandle(browser_process_);
      browser_process_ = nullptr;
    }
  }

 private:
  void attach_handlers();
  void attach_site_handlers();
  void answer_start_probe(ICoreWebView2& sender, ICoreWebView2WebResourceRequestedEventArgs& args);
  void defer_script_dialog(ICoreWebView2& sender, ICoreWebView2ScriptDialogOpeningEventArgs& args);
  void recreate();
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
  WPARAM last_probe_ = 0;  // the number of the latest probe request or script dialog
  HANDLE browser_process_ = nullptr;
  process_failure_history failures_;
};

std::optional<std::string> webview_core::adopt(creation_result created) {
  com_ptr<ICoreWebView2> view;
  created.controller->get_CoreWebView2(view.put());
  if (!view) {
    created.controller->Close();
    return std::string("the WebView2 controller has no web view");
  }
  live_ = live_webview{created.environment, created.controller, view, {}, {}, {}};
  live_.controller->put_Bounds(bounds_);
  live_.controller->put_IsVisible(visible_ ? TRUE : FALSE);
  if (const auto controller2 =
          live_.controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    const rgba_colour colour = settings_.background;
    controller2->put_DefaultBackgroundColor(
        COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue});
  }
  // Held from now on, so that closing can wait for this browser process to end.
  UINT32 browser_id = 0;
  if (SUCCEEDED(view->get_BrowserProcessId(&browser_id)) && browser_id != 0) {
    if (browser_process_ != nullptr) CloseHandle(browser_process_);
    browser_process_ = OpenProcess(SYNCHRONIZE, FALSE, browser_id);
  }
  attach_handlers();
  attach_site_handlers();
  view->Navigate(to_wide(settings_.first_address).c_str());
  if (GetFocus() == window_) focus();  // a web view made anew while the window has the focus
  return std::nullopt;
}

// A new web view in place of one whose browser process is gone. The old one is let go only when
// the new one is there, outside the old one's own event.
void webview_core::recreate() {
  if (closed_ || recreating_) return;
  recreating_ = true;
  // The page that asked is gone with its browser process: what waits for it is let go now.
  live_.probes.clear();
  live_.dialogs.clear();
  const std::weak_ptr<webview_core> weak = weak_from_this();
  const HRESULT started =
      start_creation(create_environment_, window_, settings_, [weak](creation_result created) {
        const auto core = weak.lock();
        if (!core || core->closed_) {
          if (created.controller) created.controller->Close();
          return;
        }
        core->recreating_ = false;
        if (FAILED(created.result) || !created.controller) return;  // the window stays empty
        core->release_live();
        // The page that had an element in full screen is gone with its browser process.
        PostMessageW(core->window_, element_fullscreen_message, FALSE, 0);
        (void)core->adopt(std::move(created));
      });
  if (FAILED(started)) recreating_ = false;
}

// Each handler reads its event's arguments, asks webview_decisions.hpp, and writes the answer
// back; none decides anything itself.
void webview_core::attach_handlers() {
  ICoreWebView2& view = *live_.view.get();
  const auto targets = std::make_shared<navigation_targets>();
  const std::weak_ptr<webview_core> weak = weak_from_this();

  add_handler(live_.view, &ICoreWebView2::add_NavigationStarting,
              &ICoreWebView2::remove_NavigationStarting,
              make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>(
                  IID_ICoreWebView2NavigationStartingEventHandler,
                  [hook = settings_.navigation_hook, targets](
                      ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    wchar_t* uri = nullptr;
                    args->get_Uri(&uri);
                    const std::string target = take_co_task_string(uri);
                    UINT64 id = 0;
                    args->get_NavigationId(&id);
                    if (cancels_navigation(hook, target)) {
                      args->put_Cancel(TRUE);
                    } else {
                      targets->started(id, target);
                    }
                    return S_OK;
                  }));

  add_handler(
      live_.view, &ICoreWebView2::add_NavigationCompleted,
      &ICoreWebView2::remove_NavigationCompleted,
      make_callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationCompletedEventArgs*>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [hook = settings_.load_failed_hook, first = to_wide(settings_.first_address), targets](
              ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
            UINT64 id = 0;
            BOOL success = TRUE;
            COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            int http_status = 0;
            args->get_NavigationId(&id);
            args->get_IsSuccess(&success);
            args->get_WebErrorStatus(&status);
            const auto args2 = com_ptr<ICoreWebView2NavigationCompletedEventArgs>::share(args)
                                   .query<ICoreWebView2NavigationCompletedEventArgs2>(
                                       IID_ICoreWebView2NavigationCompletedEventArgs2);
            if (args2) args2->get_HttpStatusCode(&http_status);
            if (shows_first_page(hook, *targets, id, success != FALSE,
                                 static_cast<web_error_status>(status), http_status)) {
              sender->Navigate(first.c_str());
            }
            return S_OK;
          }));

  add_handler(
      live_.view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
      make_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [hook = settings_.new_window_hook](ICoreWebView2*,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) {
            wchar_t* uri = nullptr;
            args->get_Uri(&uri);
            const new_window_answer answer = answer_new_window(hook, take_co_task_string(uri));
            args->put_Handled(answer.handled ? TRUE : FALSE);
            return S_OK;
          }));

  add_handler(live_.view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
              make_callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                            ICoreWebView2ProcessFailedEventArgs*>(
                  IID_ICoreWebView2ProcessFailedEventHandler,
                  [weak, first = to_wide(settings_.first_address)](
                      ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
                    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                    args->get_ProcessFailedKind(&kind);
                    const auto core = weak.lock();
                    if (!core) return S_OK;
                    switch (core->failures_.failed(static_cast<process_failed_kind>(kind),
                                                   std::chrono::steady_clock::now())) {
                      case process_failure_action::none:
                        break;
                      case process_failure_action::reload_page:
                        sender->Reload();
                        break;
                      case process_failure_action::show_first_page:
                        sender->Navigate(first.c_str());
                        break;
                      case process_failure_action::recreate_web_view:
                        core->recreate();
                        break;
                    }
                    return S_OK;
                  }));

  // Requests under the local page host are answered here: the probe after a check of the start
  // address (later, through the event's deferral), everything else from the page table within
  // the event.
  for (const std::string& filter : local_request_filters()) {
    view.AddWebResourceRequestedFilter(to_wide(filter).c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  add_handler(live_.view, &ICoreWebView2::add_WebResourceRequested,
              &ICoreWebView2::remove_WebResourceRequested,
              make_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebResourceRequestedEventArgs*>(
                  IID_ICoreWebView2WebResourceRequestedEventHandler,
                  [weak, environment = live_.environment, table = settings_.pages](
                      ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    com_ptr<ICoreWebView2WebResourceRequest> request;
                    args->get_Request(request.put());
                    if (!request || table == nullptr) return S_OK;
                    wchar_t* uri = nullptr;
                    request->get_Uri(&uri);
                    const std::string address = take_co_task_string(uri);
                    if (is_start_probe_address(address, "https")) {
                      if (const auto core = weak.lock()) core->answer_start_probe(*sender, *args);
                      return S_OK;
                    }
                    if (!is_local_request(address)) return S_OK;  // the network answers it
                    const auto response =
                        page_response(*environment.get(), answer_local_request(*table, address));
                    args->put_Response(response.get());
                    return S_OK;
                  }));

  for (const std::string& script : settings_.document_scripts) {
    view.AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), nullptr);
  }

  add_handler(live_.view, &ICoreWebView2::add_WebMessageReceived,
              &ICoreWebView2::remove_WebMessageReceived,
              make_callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebMessageReceivedEventArgs*>(
                  IID_ICoreWebView2WebMessageReceivedEventHandler,
                  [bridge = settings_.bridge](ICoreWebView2* sender,
                                              ICoreWebView2WebMessageReceivedEventArgs* args) {
                    wchar_t* source = nullptr;
                    args->get_Source(&source);
                    const std::string page_address = take_co_task_string(source);
                    wchar_t* text = nullptr;
                    std::optional<std::string> message;
                    if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
                      message = take_co_task_string(text);
                    } else {
                      CoTaskMemFree(text);
                    }
                    if (const auto answer = answer_bridge_message(bridge, message, page_address)) {
                      sender->PostWebMessageAsString(to_wide(*answer).c_str());
                    }
                    return S_OK;
                  }));

  // The page's Fullscreen API: WebView2 only fills its own bounds, so the window covers the
  // monitor while an element is full screen (the WM_SIZE that follows resizes the web view).
  add_handler(live_.view, &ICoreWebView2::add_ContainsFullScreenElementChanged,
              &ICoreWebView2::remove_ContainsFullScreenElementChanged,
              make_callback<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                            ICoreWebView2*, IUnknown*>(
                  IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                  [window = window_](ICoreWebView2* sender, IUnknown*) {
                    BOOL contains = FALSE;
                    if (SUCCEEDED(sender->get_ContainsFullScreenElement(&contains))) {
                      PostMessageW(window, element_fullscreen_message, contains ? TRUE : FALSE, 0);
                    }
                    return S_OK;
                  }));

  // Keys go to the page, which has the focus: F11 reaches the window from here.
  add_handler(live_.controller, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
              &ICoreWebView2Controller::remove_AcceleratorKeyPressed,
              make_callback<ICoreWebView2AcceleratorKeyPressedEventHandler,
                            ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*>(
                  IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                  [window = window_](ICoreWebView2Controller*,
                                     ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
                    UINT virtual_key = 0;
                    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
                    if (FAILED(args->get_KeyEventKind(&kind)) ||
                        FAILED(args->get_VirtualKey(&virtual_key)) ||
                        FAILED(args->get_PhysicalKeyStatus(&status))) {
                      return S_OK;
                    }
                    const key_press key{.kind = static_cast<key_event_kind>(kind),
                                        .virtual_key = virtual_key,
                                        .repeat = status.WasKeyDown != FALSE,
                                        .alt = status.IsMenuKeyDown != FALSE,
                                        .control = GetKeyState(VK_CONTROL) < 0,
                                        .shift = GetKeyState(VK_SHIFT) < 0};
                    if (toggles_fullscreen(key)) {
                      args->put_Handled(TRUE);
                      PostMessageW(window, fullscreen_key_message, 0, 0);
                    }
                    return S_OK;
                  }));
}

// The bootstrap page's probe: only a page of the local origin has the start address checked, and
// its request waits, through the event's deferral, for the check on a thread of its own, whose
// outcome comes back through the window's messages (start_probe_checked).
void webview_core::answer_start_probe(ICoreWebView2& sender,
                                      ICoreWebView2WebResourceRequestedEventArgs& args) {
  if (!is_local_origin_page(source_of(sender), "https")) {
    const local_answer refused{403, "Forbidden", "Cache-Control: no-store\r\n", {}};
    args.put_Response(page_response(*live_.environment.get(), refused).get());
    return;
  }
  com_ptr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) return;
  const WPARAM request = ++last_probe_;
  live_.probes.emplace(
      request,
      pending_probe{com_ptr<ICoreWebView2WebResourceRequestedEventArgs>::share(&args), deferral});
  check_start_address_async(
      to_wide(settings_.start_address), [window = window_, request](start_probe_outcome outcome) {
        PostMessageW(window, start_probe_checked_message, request, static_cast<LPARAM>(outcome));
      });
}

// Back on the window's thread: the waiting request is answered, unless its web view was closed
// or made anew meanwhile (then it was dropped unanswered).
void webview_core::start_probe_checked(WPARAM request, start_probe_outcome outcome) {
  const auto found = live_.probes.find(request);
  if (found == live_.probes.end()) return;
  const pending_probe pending = found->second;
  live_.probes.erase(found);
  const start_probe_answer answer = start_probe_response(outcome);
  com_ptr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(live_.environment->CreateWebResourceResponse(
          nullptr, answer.status, answer.reason.c_str(), answer.headers.c_str(), response.put()))) {
    pending.args->put_Response(response.get());
  }
  pending.deferral->Complete();
}

// The page's script dialogs are the shell's own (titled with the product): the event's deferral
// is taken and the dialog shown from the window's messages, not inside the runtime's event.
void webview_core::defer_script_dialog(ICoreWebView2& sender,
                                       ICoreWebView2ScriptDialogOpeningEventArgs& args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  args.get_Kind(&kind);
  wchar_t* message = nullptr;
  args.get_Message(&message);
  wchar_t* default_text = nullptr;
  args.get_DefaultText(&default_text);
  pending_dialog pending{com_ptr<ICoreWebView2>::share(&sender),
                         com_ptr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(&args),
                         {},
                         script_dialog_kind::alert,
                         take_co_task_wide(message),
                         take_co_task_wide(default_text)};
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      pending.kind = script_dialog_kind::alert;
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      pending.kind = script_dialog_kind::confirm;
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
      pending.kind = script_dialog_kind::prompt;
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
      pending.kind = script_dialog_kind::before_unload;
      break;
  }
  if (FAILED(args.GetDeferral(pending.deferral.put())) || !pending.deferral) return;
  const WPARAM dialog = ++last_probe_;
  live_.dialogs.emplace(dialog, std::move(pending));
  if (!PostMessageW(window_, script_dialog_message, dialog, 0)) live_.dialogs.erase(dialog);
}

void webview_core::show_script_dialog(WPARAM dialog) {
  const auto found = live_.dialogs.find(dialog);
  if (found == live_.dialogs.end()) return;
  const pending_dialog pending = found->second;
  live_.dialogs.erase(found);
  // The window may close while the dialog is up, and this object go with it.
  const auto self = shared_from_this();
  const script_dialog_answer answer =
      windows::show_script_dialog(window_, to_wide(settings_.product_name), pending.kind,
                                  pending.message, pending.default_text);
  if (closed_ || live_.view.get() != pending.view.get()) return;  // its page is gone
  if (answer.accepted) {
    if (pending.kind == script_dialog_kind::prompt) {
      pending.args->put_ResultText(answer.text.c_str());
    }
    pending.args->Accept();
  }
  pending.deferral->Complete();
}

// What the shell adds per site to the runtime's defaults: the product in the user agent,
// permission requests of refused pages denied, and the zoom factor kept per origin.
void webview_core::attach_site_handlers() {
  com_ptr<ICoreWebView2Settings> view_settings;
  live_.view->get_Settings(view_settings.put());
  if (const auto settings2 =
          view_settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2)) {
    wchar_t* agent = nullptr;
    if (SUCCEEDED(settings2->get_UserAgent(&agent))) {
      const std::string with_product = user_agent_with_product(
          take_co_task_string(agent), settings_.product_name, settings_.product_version);
      settings2->put_UserAgent(to_wide(with_product).c_str());
    } else {
      CoTaskMemFree(agent);
    }
  }

  if (view_settings) view_settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  add_handler(live_.view, &ICoreWebView2::add_ScriptDialogOpening,
              &ICoreWebView2::remove_ScriptDialogOpening,
              make_callback<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                            ICoreWebView2ScriptDialogOpeningEventArgs*>(
                  IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                  [weak = weak_from_this()](ICoreWebView2* sender,
                                            ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                    if (const auto core = weak.lock()) core->defer_script_dialog(*sender, *args);
                    return S_OK;
                  }));

  add_handler(live_.view, &ICoreWebView2::add_PermissionRequested,
              &ICoreWebView2::remove_PermissionRequested,
              make_callback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2PermissionRequestedEventArgs*>(
                  IID_ICoreWebView2PermissionRequestedEventHandler,
                  [is_allowed = settings_.is_allowed](
                      ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                    wchar_t* uri = nullptr;
                    args->get_Uri(&uri);
                    if (denies_permission(is_allowed, take_co_task_string(uri))) {
                      args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                    }
                    return S_OK;
                  }));

  if (settings_.site_settings_file.empty()) return;
  // Each new document is shown at its origin's factor, before its content draws.
  add_handler(live_.view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
              make_callback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                            ICoreWebView2ContentLoadingEventArgs*>(
                  IID_ICoreWebView2ContentLoadingEventHandler,
                  [weak = weak_from_this(), file = settings_.site_settings_file](
                      ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*) {
                    const auto core = weak.lock();
                    if (!core || !core->live_.controller) return S_OK;
                    ICoreWebView2Controller& controller = *core->live_.controller.get();
                    const double factor = kept_zoom(file, source_of(*sender));
                    double current = 1.0;
                    controller.get_ZoomFactor(&current);
                    if (current != factor) controller.put_ZoomFactor(factor);
                    return S_OK;
                  }));
  // The user zoomed (keys, wheel, pinch): kept for the document's origin. The factor set above
  // comes back here too, and is already kept.
  const auto zoom_changed = make_callback<ICoreWebView2ZoomFactorChangedEventHandler,
                                          ICoreWebView2Controller*, IUnknown*>(
      IID_ICoreWebView2ZoomFactorChangedEventHandler,
      [file = settings_.site_settings_file](ICoreWebView2Controller* sender, IUnknown*) {
        com_ptr<ICoreWebView2> view;
        sender->get_CoreWebView2(view.put());
        double factor = 1.0;
        if (!view || FAILED(sender->get_ZoomFactor(&factor))) return S_OK;
        keep_zoom(file, source_of(*view.get()), factor);
        return S_OK;
      });
  EventRegistrationToken token{};
  if (SUCCEEDED(live_.controller->add_ZoomFactorChanged(zoom_changed.get(), &token))) {
    live_.unregister.emplace_back(
        [controller = live_.controller, token] { controller->remove_ZoomFactorChanged(token); });
  }
}

class webview2_view final : public embedded_webview {
 public:
  explicit webview2_view(std::shared_ptr<webview_core> core) : core_(std::move(core)) {}
  ~webview2_view() override { core_->close(); }

  void set_bounds(const RECT& client_area) override { core_->set_bounds(client_area); }
  void set_visible(bool visible) override { core_->set_visible(visible); }
  void focus() override { core_->focus(); }
  void parent_moved() override { core_->parent_moved(); }
  void navigate(std::string_view address) override { core_->navigate(address); }
  void start_probe_checked(WPARAM request, start_probe_outcome outcome) override {
    core_->start_probe_checked(request, outcome);
  }
  void show_script_dialog(WPARAM dialog) override {
    const auto core = core_;  // this object may go while the dialog is up
    core->show_script_dialog(dialog);
  }
  void close() override { core_->close(); }

 private:
  std::shared_ptr<webview_core> core_;
};

}  // namespace

std::optional<std::wstring> usable_webview_runtime(const std::wstring& loader) {
  return available_webview2_version(loader.c_str());
}

webview_result create_embedded_webview(HWND window, webview_settings settings) {
  auto* create_environment = run_time_function<create_environment_fn>(
      settings.loader.c_str(), "CreateCoreWebView2EnvironmentWithOptions");
  if (create_environment == nullptr) {
    return to_utf8(settings.loader) +
           " is missing or lacks CreateCoreWebView2EnvironmentWithOptions";
  }

  // Creation is asynchronous: the answers arrive through this thread's messages, which are
  // dispatched here until they have come. Should the event loop end first, the answer that comes
  // later finds nobody waiting and closes what it brought.
  struct waiting_for_creation {
    bool waiting = true;
    std::optional<creation_result> created;
  };
  const auto wait = std::make_shared<waiting_for_creation>();
  const HRESULT started =
      start_creation(create_environment, window, settings, [wait](creation_result created) {
        if (wait->waiting) {
          wait->created = std::move(created);
        } else if (created.controller) {
          created.controller->Close();
        }
      });
  if (FAILED(started)) return hresult_text("failed to create the WebView2 environment", started);

  MSG message{};
  BOOL got = 1;
  while (!wait->created && (got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  wait->waiting = false;
  if (!wait->created) {
    if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));  // for the event loop
    return std::string("the event loop ended while the web view was being created");
  }
  creation_result created = std::move(*wait->created);
  if (FAILED(created.result) || !created.controller) {
    return hresult_text("failed to create the WebView2 controller",
                        FAILED(created.result) ? created.result : E_FAIL);
  }
  auto core = std::make_shared<webview_core>(window, std::move(settings), create_environment);
  if (auto error = core->adopt(std::move(created))) return *error;
  return std::make_unique<webview2_view>(std::move(core));
}

}  // namespace qelto::platform::windows
