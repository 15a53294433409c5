// The web view of a window over the WebView2 SDK (WebView2.h). The loader (WebView2Loader.dll,
// or the module the settings name) is loaded at run time, like the runtime check, so a machine
// without it still starts and gets the missing-runtime dialog. This file makes, adopts and closes
// the web view; each concern's handlers are in the file of its name (webview2_core.hpp).
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "src/platform/windows/run_time_function.hpp"
#include "src/platform/windows/webview2_core.hpp"
#include "src/platform/windows/webview2_runtime.hpp"

namespace qelto::platform::windows {
namespace {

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
  void recovery_due() override {
    const auto core = core_;  // this object may go while the explanation is up
    core->recovery_due();
  }
  void timer_elapsed(UINT_PTR timer) override {
    const auto core = core_;
    if (timer == webview_recovery_timer) core->recovery_due();
    if (timer == webview_leave_timer) core->leave_page();
  }
  bool ask_to_close() override { return core_->ask_to_close(); }
  void run_after_event() override {
    const auto core = core_;  // a hook may close the window
    core->run_after_event();
  }
  void close() override { core_->close(); }

 private:
  std::shared_ptr<webview_core> core_;
};

}  // namespace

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

std::string source_of(ICoreWebView2& view) {
  wchar_t* source = nullptr;
  if (FAILED(view.get_Source(&source))) {
    CoTaskMemFree(source);
    return {};
  }
  return take_co_task_string(source);
}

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
  live_.first_page_due = true;
  if (live_.scripts_pending == 0) script_added();  // else once the last script is in
  recovery_.created(std::chrono::steady_clock::now());
  // A web view made anew while the window is active takes the keyboard focus (the focus itself
  // may be in a window of the runtime's process, which GetFocus does not report).
  if (GetActiveWindow() == window_) focus();
  return std::nullopt;
}

// Each handler reads its event's arguments, asks webview_decisions.hpp, and writes the answer
// back; none decides anything itself.
void webview_core::attach_handlers() {
  const auto targets = std::make_shared<navigation_targets>();
  attach_navigation_signals(targets);
  attach_load_failures(targets);
  attach_process_failures();
  attach_browser_exit();
  attach_local_scheme();
  attach_page_bridge();
  attach_fullscreen_events();
  // What the shell adds per site to the runtime's defaults.
  attach_page_dialogs();
  attach_site_permissions();
  attach_site_zoom();
}

void webview_core::close() {
  if (closed_) return;
  closed_ = true;
  KillTimer(window_, webview_recovery_timer);
  KillTimer(window_, webview_leave_timer);
  release_live();
  if (browser_process_ != nullptr) {
    wait_for_process_end(browser_process_, settings_.browser_exit_wait);
    CloseHandle(browser_process_);
    browser_process_ = nullptr;
  }
}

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
