// The web view of a window over the WebView2 SDK (WebView2.h); built only where CMake finds it.
// WebView2Loader.dll is loaded at run time, like the runtime check, so a machine without it
// still starts and gets the missing-runtime dialog.
#include <windows.h>
// windows.h first
#include <WebView2.h>
#include <shlwapi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "src/platform/windows/embedded_webview.hpp"
#include "src/platform/windows/run_time_function.hpp"
#include "src/platform/windows/webview2_runtime.hpp"
#include "src/platform/windows/webview_decisions.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/webview/renderer_recovery.hpp"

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

// One COM callback interface answered by a function.
template <typename Interface, typename... Args>
class callback final : public Interface {
 public:
  callback(const IID& iid, std::function<HRESULT(Args...)> function)
      : iid_(iid), function_(std::move(function)) {}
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
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~callback() = default;
  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
  std::atomic<ULONG> references_{1};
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
class environment_options final : public ICoreWebView2EnvironmentOptions {
 public:
  explicit environment_options(std::wstring browser_arguments)
      : browser_arguments_(std::move(browser_arguments)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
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
  ~environment_options() = default;
  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_;
  BOOL single_sign_on_ = FALSE;
  std::atomic<ULONG> references_{1};
};

std::string hresult_text(const char* what, HRESULT result) {
  return std::string(what) + ": " + system_error_text(static_cast<unsigned long>(result));
}

class webview2_view final : public embedded_webview {
 public:
  webview2_view(com_ptr<ICoreWebView2Environment> environment,
                com_ptr<ICoreWebView2Controller> controller, com_ptr<ICoreWebView2> view)
      : environment_(std::move(environment)),
        controller_(std::move(controller)),
        view_(std::move(view)) {}
  ~webview2_view() override {
    if (controller_) controller_->Close();
  }

  void set_bounds(const RECT& client_area) override { controller_->put_Bounds(client_area); }
  void navigate(std::string_view address) override { view_->Navigate(to_wide(address).c_str()); }

 private:
  com_ptr<ICoreWebView2Environment> environment_;
  com_ptr<ICoreWebView2Controller> controller_;
  com_ptr<ICoreWebView2> view_;
};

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

// Each handler reads its event's arguments, asks webview_decisions.hpp, and writes the answer
// back; none decides anything itself.
void attach_handlers(ICoreWebView2& view, ICoreWebView2Environment& environment,
                     const webview_settings& settings) {
  EventRegistrationToken token{};
  const auto targets = std::make_shared<navigation_targets>();

  view.add_NavigationStarting(
      make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [hook = settings.navigation_hook, targets](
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
          })
          .get(),
      &token);

  view.add_NavigationCompleted(
      make_callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationCompletedEventArgs*>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [hook = settings.load_failed_hook, first = to_wide(settings.first_address), targets](
              ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
            UINT64 id = 0;
            BOOL success = TRUE;
            COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            int http_status = 0;
            args->get_NavigationId(&id);
            args->get_IsSuccess(&success);
            args->get_WebErrorStatus(&status);
            com_ptr<ICoreWebView2NavigationCompletedEventArgs2> args2 =
                com_ptr<ICoreWebView2NavigationCompletedEventArgs>::share(args)
                    .query<ICoreWebView2NavigationCompletedEventArgs2>(
                        IID_ICoreWebView2NavigationCompletedEventArgs2);
            if (args2) args2->get_HttpStatusCode(&http_status);
            if (shows_first_page(hook, *targets, id, success != FALSE,
                                 static_cast<web_error_status>(status), http_status)) {
              sender->Navigate(first.c_str());
            }
            return S_OK;
          })
          .get(),
      &token);

  view.add_NewWindowRequested(
      make_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [hook = settings.new_window_hook](ICoreWebView2*,
                                            ICoreWebView2NewWindowRequestedEventArgs* args) {
            wchar_t* uri = nullptr;
            args->get_Uri(&uri);
            const new_window_answer answer = answer_new_window(hook, take_co_task_string(uri));
            args->put_Handled(answer.handled ? TRUE : FALSE);
            return S_OK;
          })
          .get(),
      &token);

  // The main document's renderer ended: reload, or the bootstrap page when it repeats.
  view.add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                       ICoreWebView2ProcessFailedEventArgs*>(
                             IID_ICoreWebView2ProcessFailedEventHandler,
                             [first = to_wide(settings.first_address),
                              ends = std::make_shared<renderer_end_history>()](
                                 ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
                               COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                               args->get_ProcessFailedKind(&kind);
                               if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
                                 return S_OK;
                               const renderer_recovery action =
                                   ends->ended(std::chrono::steady_clock::now());
                               if (action == renderer_recovery::reload_page) {
                                 sender->Reload();
                               } else {
                                 sender->Navigate(first.c_str());
                               }
                               return S_OK;
                             })
                             .get(),
                         &token);

  for (const std::string& filter : local_request_filters()) {
    view.AddWebResourceRequestedFilter(to_wide(filter).c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  view.add_WebResourceRequested(
      make_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebResourceRequestedEventArgs*>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [environment = com_ptr<ICoreWebView2Environment>::share(&environment),
           table = settings.pages](ICoreWebView2*,
                                   ICoreWebView2WebResourceRequestedEventArgs* args) {
            com_ptr<ICoreWebView2WebResourceRequest> request;
            args->get_Request(request.put());
            if (!request || table == nullptr) return S_OK;
            wchar_t* uri = nullptr;
            request->get_Uri(&uri);
            const std::string address = take_co_task_string(uri);
            if (!is_local_request(address)) return S_OK;  // the network answers it
            const auto response =
                page_response(*environment.get(), answer_local_request(*table, address));
            args->put_Response(response.get());
            return S_OK;
          })
          .get(),
      &token);

  for (const std::string& script : settings.document_scripts) {
    view.AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), nullptr);
  }

  view.add_WebMessageReceived(
      make_callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [bridge = settings.bridge](ICoreWebView2* sender,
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
          })
          .get(),
      &token);
}

}  // namespace

std::optional<std::wstring> usable_webview_runtime() {
  return available_webview2_version();
}

webview_result create_embedded_webview(HWND window, webview_settings settings) {
  auto* create_environment = run_time_function<create_environment_fn>(
      L"WebView2Loader.dll", "CreateCoreWebView2EnvironmentWithOptions");
  if (create_environment == nullptr)
    return std::string(
        "WebView2Loader.dll is missing or lacks CreateCoreWebView2EnvironmentWithOptions");

  // Creation is asynchronous: the answers arrive through this thread's messages, which are
  // dispatched here until both have come.
  struct creation {
    bool done = false;
    HRESULT result = S_OK;
    com_ptr<ICoreWebView2Environment> environment;
    com_ptr<ICoreWebView2Controller> controller;
  } state;

  const auto options = com_ptr<ICoreWebView2EnvironmentOptions>::adopt(
      new environment_options(settings.browser_arguments));
  const auto controller_created =
      make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                    ICoreWebView2Controller*>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [&state](HRESULT result, ICoreWebView2Controller* controller) {
            state.result = result;
            state.controller = com_ptr<ICoreWebView2Controller>::share(controller);
            state.done = true;
            return S_OK;
          });
  const auto environment_created =
      make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                    ICoreWebView2Environment*>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&state, window, controller_created](HRESULT result,
                                               ICoreWebView2Environment* environment) {
            if (FAILED(result) || environment == nullptr) {
              state.result = FAILED(result) ? result : E_FAIL;
              state.done = true;
              return S_OK;
            }
            state.environment = com_ptr<ICoreWebView2Environment>::share(environment);
            const HRESULT started =
                environment->CreateCoreWebView2Controller(window, controller_created.get());
            if (FAILED(started)) {
              state.result = started;
              state.done = true;
            }
            return S_OK;
          });

  const HRESULT started = create_environment(nullptr, settings.data_folder.c_str(), options.get(),
                                             environment_created.get());
  if (FAILED(started)) return hresult_text("failed to create the WebView2 environment", started);

  bool quit_seen = false;
  WPARAM quit_code = 0;
  MSG message;
  while (!state.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!state.done) {  // WM_QUIT arrived first: leave it for the event loop
    quit_seen = true;
    quit_code = message.wParam;
  }
  if (quit_seen) {
    PostQuitMessage(static_cast<int>(quit_code));
    return std::string("the event loop ended while the web view was being created");
  }
  if (FAILED(state.result) || !state.controller) {
    return hresult_text("failed to create the WebView2 controller",
                        FAILED(state.result) ? state.result : E_FAIL);
  }

  com_ptr<ICoreWebView2> view;
  state.controller->get_CoreWebView2(view.put());
  if (!view) return std::string("the WebView2 controller has no web view");

  RECT client{};
  GetClientRect(window, &client);
  state.controller->put_Bounds(client);
  if (const auto controller2 =
          state.controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    const rgba_colour colour = settings.background;
    controller2->put_DefaultBackgroundColor(
        COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue});
  }
  attach_handlers(*view.get(), *state.environment.get(), settings);
  view->Navigate(to_wide(settings.first_address).c_str());
  return std::make_unique<webview2_view>(state.environment, state.controller, view);
}

}  // namespace qelto::platform::windows
