// The WebView2 adapter under Wine, with the real main window that the shell's setup step opens,
// over the stand-in runtime (stand_in/stand_in_runtime.hpp), which this program exports as its
// loader: what the adapter hands the runtime, and what it does with each event the runtime
// raises. After every test the stand-in's objects are all released, so are the adapter's handlers
// once the stand-in lets go of them, and the adapter called nothing that the stand-in does not
// implement.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/identity.hpp"
#include "src/pages/page_request.hpp"
#include "src/pages/page_table.hpp"
#include "src/platform/fixed_context.hpp"
#include "src/platform/windows/application_win32.hpp"
#include "src/platform/windows/data_folder.hpp"
#include "src/platform/windows/start_probe_winhttp.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/platform/windows/window_win32.hpp"
#include "src/shell/setup.hpp"
#include "src/site_settings/settings_file.hpp"
#include "tests/windows/loopback_server.hpp"
#include "tests/windows/stand_in/stand_in_runtime.hpp"
#include "tests/windows/test_process.hpp"

namespace qelto::platform::windows {
namespace {

using namespace std::chrono_literals;
const std::wstring first_page = L"https://qelto.localhost/index.html";
const std::wstring start = to_wide(config::brand::start_address);

// The application, with the system's default browser replaced by a record of what it is handed.
class recording_app : public application_win32 {
 public:
  explicit recording_app(config::window_settings main_window = config::main_window::settings)
      : application_win32(fixed_context{.identity = config::identity,
                                        .main_window = main_window,
                                        .default_window_icon = std::nullopt,
                                        .grants = {},
                                        .pages = pages::builtin_page_table()},
                          test::beside_test_program(L"webview_adapter_tests.exe")) {}
  void open_with_system(std::string_view address) override { handed_off.emplace_back(address); }
  std::vector<std::string> handed_off;
};

void dispatch_pending_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool quit_posted() {
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

RECT client_area(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return client;
}

bool operator==(const RECT& a, const RECT& b) {
  return EqualRect(&a, &b) != FALSE;
}

RECT window_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT monitor_area(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcMonitor;
}

DWORD style_of(HWND window) {
  return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

class Adapter : public ::testing::Test {
 protected:
  void SetUp() override { stand_in::reset(); }
  void TearDown() override {
    app_.reset();
    dispatch_pending_messages();
    quit_posted();
    EXPECT_EQ(stand_in::record().live_objects, 0) << "runtime objects still referenced";
    EXPECT_EQ(stand_in::record().not_implemented, std::vector<std::string>{});
    EXPECT_EQ(stand_in::record().adapter_objects_kept, std::vector<std::string>{});
  }

  // Opens the main window as the program does: the shell's setup step with its start address.
  HWND open_main_window(config::window_settings settings = config::main_window::settings,
                        std::string_view start_address = config::brand::start_address) {
    app_ = std::make_unique<recording_app>(settings);
    const auto error = setup(*app_, start_address);
    EXPECT_FALSE(error) << *error;
    auto* window = dynamic_cast<window_win32*>(app_->find_window("main"));
    EXPECT_NE(window, nullptr);
    dispatch_pending_messages();
    return window != nullptr ? window->handle() : nullptr;
  }
  stand_in::controller_record& controller(std::size_t index = 0) {
    return *stand_in::record().controllers.at(index);
  }
  stand_in::webview_record& webview(std::size_t index = 0) {
    return *stand_in::record().webviews.at(index);
  }

  // The whole monitor without a frame, and the web view over the whole window.
  void expect_fullscreen(HWND window, std::size_t index = 0) {
    EXPECT_TRUE(window_rect(window) == monitor_area(window));
    EXPECT_EQ(style_of(window) & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0u);
    EXPECT_TRUE(controller(index).bounds.back() == client_area(window));
    EXPECT_EQ(client_area(window).right, monitor_area(window).right - monitor_area(window).left);
  }
  // The frame back, at `place`, and the web view over the client area.
  void expect_framed_at(HWND window, const RECT& place, std::size_t index = 0) {
    EXPECT_TRUE(window_rect(window) == place);
    EXPECT_EQ(style_of(window) & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(controller(index).bounds.back() == client_area(window));
  }

  std::unique_ptr<recording_app> app_;
};

TEST_F(Adapter, CreationGivesTheDataFolderTheMainWindowItsSizeColourPageScriptsAndFocus) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  const auto& runtime = stand_in::record();
  ASSERT_EQ(runtime.environments.size(), 1u);
  const auto data_folder = ensure_data_folder(config::identity.identifier);
  EXPECT_TRUE(runtime.environments[0].default_browser_folder);
  EXPECT_EQ(runtime.environments[0].data_folder, std::get<std::wstring>(data_folder));
  EXPECT_EQ(runtime.environments[0].browser_arguments, default_browser_arguments);
  ASSERT_EQ(runtime.controllers.size(), 1u);
  EXPECT_EQ(controller().parent, window);
  ASSERT_FALSE(controller().bounds.empty());
  EXPECT_TRUE(controller().bounds.back() == client_area(window));
  EXPECT_EQ(client_area(window).right, 1280);
  ASSERT_FALSE(controller().visibility.empty());
  EXPECT_TRUE(controller().visibility.back());
  ASSERT_TRUE(controller().background);
  EXPECT_EQ(controller().background->A, 255);
  EXPECT_EQ(controller().background->R, 238);
  EXPECT_EQ(controller().background->G, 243);
  EXPECT_EQ(controller().background->B, 248);
  EXPECT_EQ(webview().navigations, std::vector<std::wstring>{first_page});
  EXPECT_EQ(webview().scripts.size(), 1u);  // the page bridge's helper
  EXPECT_EQ(webview().handlers, 7);
  EXPECT_EQ(controller().handlers, 1);
  // The window opened with the focus, and the focus went on into the page.
  EXPECT_GE(controller().focus_moves, 1);
  EXPECT_EQ(GetFocus(), controller().own_window);
}

TEST_F(Adapter, BoundsVisibilityPositionAndFocusFollowTheWindow) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);

  SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(controller().bounds.back() == client_area(window));
  EXPECT_LT(client_area(window).right, 900);

  // A move to a monitor of another scale: the window takes the suggested rectangle.
  RECT suggested{40, 40, 40 + 1000, 40 + 800};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 1000);
  EXPECT_TRUE(controller().bounds.back() == client_area(window));

  const int notices = controller().position_notices;
  SetWindowPos(window, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_GT(controller().position_notices, notices);

  ShowWindow(window, SW_MINIMIZE);
  dispatch_pending_messages();
  EXPECT_FALSE(controller().visibility.back());
  ShowWindow(window, SW_RESTORE);
  dispatch_pending_messages();
  EXPECT_TRUE(controller().visibility.back());
  EXPECT_TRUE(controller().bounds.back() == client_area(window));

  // Another window takes the foreground, then the main window comes back (Alt+Tab, or a second
  // launch): the keys go to the page again.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(other);
  SetFocus(other);
  dispatch_pending_messages();
  ASSERT_NE(GetFocus(), controller().own_window);
  int moves = controller().focus_moves;
  SetForegroundWindow(window);  // activated, as Alt+Tab does
  dispatch_pending_messages();
  EXPECT_GT(controller().focus_moves, moves);
  EXPECT_EQ(GetFocus(), controller().own_window);

  SetForegroundWindow(other);
  SetFocus(other);
  moves = controller().focus_moves;
  app_->find_window("main")->focus();  // what a second launch asks
  dispatch_pending_messages();
  EXPECT_GT(controller().focus_moves, moves);
  EXPECT_EQ(GetFocus(), controller().own_window);
  DestroyWindow(other);
}

TEST_F(Adapter, LocalOriginRequestsAreAnsweredFromThePageTableAndOthersLeftAlone) {
  ASSERT_NE(open_main_window(), nullptr);
  using filter = std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>;
  EXPECT_EQ(
      webview().filters,
      (std::vector<filter>{{L"https://qelto.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
                           {L"http://qelto.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL}}));

  for (const wchar_t* address :
       {L"https://qelto.localhost/index.html", L"https://qelto.localhost/?q=1#top",
        L"http://qelto.localhost/index"}) {
    const pages::page_response expected =
        pages::serve_page_request(pages::builtin_page_table(), to_utf8(address));
    ASSERT_NE(expected.body.find("<html"), std::string::npos);
    const auto outcome =
        stand_in::web_resource_requested(address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.answer) << to_utf8(address);
    EXPECT_EQ(outcome.answer->status, 200);
    EXPECT_EQ(outcome.answer->reason, L"OK");
    EXPECT_EQ(outcome.answer->body, expected.body);
    std::wstring headers;
    for (const auto& header : expected.headers) {
      headers += to_wide(header.name) + L": " + to_wide(header.value) + L"\r\n";
    }
    EXPECT_EQ(outcome.answer->headers, headers);
  }
  for (const wchar_t* address :
       {L"https://www.ostrelpos.com/app.js", L"https://qelto.localhost.example/index.html"}) {
    const auto outcome =
        stand_in::web_resource_requested(address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT);
    EXPECT_TRUE(outcome.handled);
    EXPECT_FALSE(outcome.answer) << to_utf8(address);
  }
}

const std::wstring probe = L"https://qelto.localhost/probe";

// Handles this thread's messages until `done` holds or `limit` has passed; whether it holds.
template <typename Condition>
bool handle_messages_until(Condition done, std::chrono::milliseconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    dispatch_pending_messages();
  }
  return done();
}

// The bootstrap page asks its own origin's probe; the shell asks the start address with WinHTTP
// (here a loopback server) and answers later, through the event's deferral.
TEST_F(Adapter, TheProbeAnswersAfterTheShellAsksTheStartAddressItself) {
  // The server ends with the statement: nothing listens at its address afterwards.
  const std::wstring closed_port = test::loopback_server(test::response("200 OK", "")).address();
  const struct {
    const char* name;
    std::string answer;  // empty: nothing listens at the start address
    int status;
    const wchar_t* reason;
  } cases[] = {
      {"hardening headers",
       test::response("200 OK",
                      "Cross-Origin-Resource-Policy: same-origin\r\n"
                      "Cross-Origin-Embedder-Policy: require-corp\r\nX-Frame-Options: DENY\r\n"
                      "Content-Security-Policy: default-src 'none'\r\n"),
       204, L"No Content"},
      {"a 503", test::response("503 Service Unavailable", ""), 204, L"No Content"},
      {"a closed port", "", 503, L"Service Unavailable"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    std::optional<test::loopback_server> server;
    if (!each.answer.empty()) server.emplace(each.answer);
    const std::wstring start_address = server ? server->address() : closed_port;
    ASSERT_NE(open_main_window(config::main_window::settings, to_utf8(start_address)), nullptr);
    stand_in::content_loading(first_page, 1);
    const auto outcome =
        stand_in::web_resource_requested(probe + L"?at=1", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH);
    ASSERT_TRUE(outcome.handled);
    EXPECT_FALSE(outcome.answer);  // not within the event
    ASSERT_TRUE(outcome.deferred);
    ASSERT_TRUE(handle_messages_until([&] { return outcome.deferred->completed; }));
    ASSERT_TRUE(outcome.deferred->answer);
    EXPECT_EQ(outcome.deferred->answer->status, each.status);
    EXPECT_EQ(outcome.deferred->answer->reason, each.reason);
    EXPECT_EQ(outcome.deferred->answer->headers,
              start_probe_response(each.status == 204 ? start_probe_outcome::answered
                                                      : start_probe_outcome::unreachable)
                  .headers);
    EXPECT_EQ(outcome.deferred->answer->body, "");
    if (server) {
      EXPECT_EQ(server->requests(), 1);
    }
    app_.reset();
    dispatch_pending_messages();
  }
}

TEST_F(Adapter, AProbeAskedByAPageOfAnotherOriginIsRefusedWithoutACheck) {
  test::loopback_server server(test::response("200 OK", ""));
  ASSERT_NE(open_main_window(config::main_window::settings, to_utf8(server.address())), nullptr);
  for (const std::wstring& page : {server.address(L"/sales"), std::wstring(L"about:blank"),
                                   std::wstring(L"https://qelto.localhost.example/")}) {
    SCOPED_TRACE(to_utf8(page));
    stand_in::content_loading(page, 1);
    const auto outcome =
        stand_in::web_resource_requested(probe, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH);
    ASSERT_TRUE(outcome.answer);
    EXPECT_EQ(outcome.answer->status, 403);
    EXPECT_FALSE(outcome.deferred);
  }
  handle_messages_until([] { return false; }, 300ms);
  EXPECT_EQ(server.requests(), 0);
}

// A web view closed while the check runs (the browser process ended and a new web view came, or
// the window closed): its request is dropped unanswered, and the late outcome touches nothing.
TEST_F(Adapter, AProbeOfAWebViewClosedMeanwhileIsDroppedUnanswered) {
  std::shared_ptr<const stand_in::deferred_answer> dropped;
  {
    test::loopback_server hanging("");
    ASSERT_NE(open_main_window(config::main_window::settings, to_utf8(hanging.address())), nullptr);
    stand_in::content_loading(first_page, 1);
    dropped =
        stand_in::web_resource_requested(probe, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH).deferred;
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(handle_messages_until([&] { return hanging.requests() == 1; }));
    ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
    dispatch_pending_messages();
    ASSERT_EQ(stand_in::record().webviews.size(), 2u);
  }  // the server goes: the check ends, and its outcome reaches the window
  handle_messages_until([] { return false; }, 500ms);
  EXPECT_FALSE(dropped->completed);
  EXPECT_FALSE(dropped->answer);
  // The new web view still answers.
  stand_in::content_loading(first_page, 2);
  const auto again =
      stand_in::web_resource_requested(probe, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH).deferred;
  ASSERT_TRUE(again);
  ASSERT_TRUE(handle_messages_until([&] { return again->completed; }));
  EXPECT_EQ(again->answer->status, 503);  // the server has gone

  test::loopback_server hanging("");
  app_.reset();
  dispatch_pending_messages();
  ASSERT_NE(open_main_window(config::main_window::settings, to_utf8(hanging.address())), nullptr);
  stand_in::content_loading(first_page, 1);
  dropped =
      stand_in::web_resource_requested(probe, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH).deferred;
  ASSERT_TRUE(dropped);
  ASSERT_TRUE(handle_messages_until([&] { return hanging.requests() == 1; }));
  SendMessageW(dynamic_cast<window_win32*>(app_->find_window("main"))->handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(dropped->completed);
}

// What a presser found in the dialog it pressed.
struct pressed_dialog {
  bool found = false;
  std::wstring title;
  std::wstring texts;        // its static texts, one after another
  std::wstring edit_before;  // its edit box's text as shown, if it has one
};

// From a thread of its own, as a user would: waits for a dialog box owned by `owner`, reads it,
// types `typed` into its edit box (if given) and presses the button `button`.
class dialog_presser {
 public:
  dialog_presser(HWND owner, int button, std::optional<std::wstring> typed)
      : thread_([this, owner, button, typed = std::move(typed)] { press(owner, button, typed); }) {}
  dialog_presser(const dialog_presser&) = delete;
  dialog_presser& operator=(const dialog_presser&) = delete;
  ~dialog_presser() {
    if (thread_.joinable()) thread_.join();
  }
  pressed_dialog result() {
    thread_.join();
    return result_;
  }

 private:
  static std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  struct search {
    HWND owner;
    HWND found;
  };
  static BOOL CALLBACK find_dialog(HWND window, LPARAM l_param) {
    auto* wanted = reinterpret_cast<search*>(l_param);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpW(name, L"#32770") != 0 || GetWindow(window, GW_OWNER) != wanted->owner ||
        !IsWindowVisible(window)) {
      return TRUE;
    }
    wanted->found = window;
    return FALSE;
  }
  void press(HWND owner, int button, const std::optional<std::wstring>& typed) {
    search wanted{owner, nullptr};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&wanted)), wanted.found) == nullptr &&
           std::chrono::steady_clock::now() < deadline) {
      Sleep(20);
    }
    const HWND dialog = wanted.found;
    if (dialog == nullptr) return;
    result_.found = true;
    result_.title = text_of(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[32] = {};
      GetClassNameW(child, name, 32);
      if (lstrcmpiW(name, L"Static") == 0) result_.texts += text_of(child);
      if (lstrcmpiW(name, L"Edit") == 0) {
        result_.edit_before = text_of(child);
        if (typed) SendMessageW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed->c_str()));
      }
    }
    SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
  }

  pressed_dialog result_;
  std::thread thread_;
};

// The page's dialogs are the shell's own, titled with the product, shown after the runtime's
// event has returned; the user's answer reaches the page through the event's deferral.
TEST_F(Adapter, ScriptDialogsAreTheShellsOwnTitledWithTheProduct) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(webview().default_script_dialogs);
  EXPECT_FALSE(*webview().default_script_dialogs);
  const std::wstring title = to_wide(config::identity.product_name);
  const struct {
    const char* name;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    const wchar_t* message;
    const wchar_t* default_text;
    int button;
    std::optional<std::wstring> typed;
    bool accepted;
    const wchar_t* result_text;
  } cases[] = {
      {"alert", COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, L"Sale saved", L"", IDOK, {}, true, L""},
      {"confirm, OK",
       COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM,
       L"Void the sale?",
       L"",
       IDOK,
       {},
       true,
       L""},
      {"confirm, Cancel",
       COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM,
       L"Void the sale?",
       L"",
       IDCANCEL,
       {},
       false,
       L""},
      {"prompt, OK", COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, L"Discount code", L"SPRING", IDOK,
       std::wstring(L"WINTER-10"), true, L"WINTER-10"},
      {"prompt, Cancel", COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, L"Discount code", L"SPRING",
       IDCANCEL, std::wstring(L"typed"), false, L""},
      {"leave the page",
       COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD,
       L"",
       L"",
       IDYES,
       {},
       true,
       L""},
      {"stay on the page",
       COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD,
       L"",
       L"",
       IDNO,
       {},
       false,
       L""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    dialog_presser presser(window, each.button, each.typed);
    const auto answer = stand_in::script_dialog_opening(each.kind, each.message, each.default_text);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->completed);  // nothing shown inside the event
    EXPECT_TRUE(handle_messages_until([&] { return answer->completed; }));
    const pressed_dialog pressed = presser.result();
    ASSERT_TRUE(pressed.found);
    EXPECT_EQ(pressed.title, title);
    if (each.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
      EXPECT_NE(pressed.texts.find(L"Leave this page?"), std::wstring::npos)
          << to_utf8(pressed.texts);
    } else {
      EXPECT_NE(pressed.texts.find(each.message), std::wstring::npos) << to_utf8(pressed.texts);
    }
    if (each.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) {
      EXPECT_EQ(pressed.edit_before, each.default_text);
    }
    EXPECT_EQ(answer->accepted, each.accepted);
    EXPECT_EQ(answer->result_text, each.result_text);
  }
}

// The browser process ends before the window shows the dialog: the page is gone, nothing is
// shown, and the deferral is let go unanswered.
TEST_F(Adapter, AScriptDialogOfAWebViewClosedMeanwhileIsNotShown) {
  ASSERT_NE(open_main_window(), nullptr);
  const auto answer =
      stand_in::script_dialog_opening(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, L"Sale saved", L"");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
  dispatch_pending_messages();  // a dialog shown here would wait for ever: nobody presses it
  ASSERT_EQ(stand_in::record().webviews.size(), 2u);
  EXPECT_FALSE(answer->completed);
}

TEST_F(Adapter, NavigationsAndNewWindowsPassThePolicy) {
  ASSERT_NE(open_main_window(), nullptr);
  EXPECT_EQ(stand_in::navigation_starting(start + L"/sales", 2), false);
  EXPECT_EQ(stand_in::navigation_starting(first_page, 3), false);
  EXPECT_TRUE(app_->handed_off.empty());
  EXPECT_EQ(stand_in::navigation_starting(L"https://example.org/elsewhere", 4), true);
  EXPECT_EQ(app_->handed_off, std::vector<std::string>{"https://example.org/elsewhere"});

  // A new window is never opened: an allowed target loads in the main web view.
  EXPECT_EQ(stand_in::new_window_requested(start + L"/receipt"), true);
  EXPECT_EQ(webview().navigations.back(), start + L"/receipt");
  const std::size_t navigations = webview().navigations.size();
  EXPECT_EQ(stand_in::new_window_requested(L"mailto:shop@example.org"), true);
  EXPECT_EQ(webview().navigations.size(), navigations);
  EXPECT_EQ(app_->handed_off.back(), "mailto:shop@example.org");
}

TEST_F(Adapter, BridgeMessagesAreAnsweredWithTheFixedRefusal) {
  ASSERT_NE(open_main_window(), nullptr);
  ASSERT_TRUE(
      stand_in::web_message_received(start + L"/", LR"({"id":4,"cmd":"window.close","args":{}})"));
  // A posted value that is not a string reaches the bridge as an empty call.
  ASSERT_TRUE(stand_in::web_message_received(start + L"/", L"{\"id\":5}", true));
  EXPECT_EQ(webview().posted_messages,
            (std::vector<std::wstring>{
                LR"({"id":4,"ok":false,"error":"Command window.close not allowed by ACL"})",
                LR"({"id":null,"ok":false,"error":"Malformed bridge call: unexpected-end"})"}));
}

TEST_F(Adapter, AnOutageShowsTheBootstrapPageADownloadOrAbortKeepsThePage) {
  ASSERT_NE(open_main_window(), nullptr);
  struct completion {
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int http_status;
    bool shows_bootstrap_page;
  };
  const completion cases[] = {
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 0, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 0, false},  // a download
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0, false},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 503, false},  // the server's own page
      {true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200, false},
  };
  UINT64 id = 10;
  for (const completion& c : cases) {
    ++id;
    ASSERT_EQ(stand_in::navigation_starting(start + L"/", id), false);
    const std::size_t before = webview().navigations.size();
    ASSERT_TRUE(stand_in::navigation_completed(id, c.success, c.status, c.http_status));
    if (c.shows_bootstrap_page) {
      ASSERT_EQ(webview().navigations.size(), before + 1) << "status " << c.status;
      EXPECT_EQ(webview().navigations.back(), first_page);
    } else {
      EXPECT_EQ(webview().navigations.size(), before) << "status " << c.status;
    }
  }
}

TEST_F(Adapter, EveryKindOfProcessFailureIsAnswered) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  // The page's renderer ends: the page again; once more within a minute: the bootstrap page.
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
  EXPECT_EQ(webview().reloads, 1);
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
  EXPECT_EQ(webview().navigations.back(), first_page);
  EXPECT_EQ(webview().navigations.size(), 2u);
  // An unresponsive page: the first report may pass, the next one reloads.
  ASSERT_TRUE(
      stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE));
  EXPECT_EQ(webview().reloads, 1);
  ASSERT_TRUE(
      stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE));
  EXPECT_EQ(webview().reloads, 2);
  // What the runtime recovers from by itself leaves the page alone.
  for (const auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED}) {
    ASSERT_TRUE(stand_in::process_failed(kind));
  }
  EXPECT_EQ(webview().reloads, 2);
  EXPECT_EQ(webview().navigations.size(), 2u);

  // The browser process ends and the web view with it: a new one, as the first was made.
  ShowWindow(window, SW_MINIMIZE);
  dispatch_pending_messages();
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
  dispatch_pending_messages();
  const auto& runtime = stand_in::record();
  ASSERT_EQ(runtime.environments.size(), 2u);
  EXPECT_EQ(runtime.environments[1].data_folder, runtime.environments[0].data_folder);
  ASSERT_EQ(runtime.controllers.size(), 2u);
  EXPECT_EQ(controller(0).closes, 1);
  EXPECT_EQ(webview(0).handlers, 0);
  EXPECT_EQ(controller(0).handlers, 0);
  EXPECT_EQ(controller(1).parent, window);
  EXPECT_FALSE(controller(1).visibility.back());  // still minimised
  EXPECT_EQ(webview(1).navigations, std::vector<std::wstring>{first_page});
  EXPECT_EQ(webview(1).handlers, 7);
  EXPECT_EQ(controller(1).handlers, 1);
  ShowWindow(window, SW_RESTORE);
  dispatch_pending_messages();
  EXPECT_TRUE(controller(1).visibility.back());
  EXPECT_TRUE(controller(1).bounds.back() == client_area(window));
  // The new web view answers events as the first did.
  EXPECT_EQ(stand_in::navigation_starting(L"https://example.org/", 40), true);
}

// The page's Fullscreen API: the window covers its monitor while an element is full screen,
// and gets its frame, place and size back when it leaves, or when the browser process goes and
// the page with it.
TEST_F(Adapter, APageElementInFullScreenMakesTheWindowCoverItsMonitor) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  SetWindowPos(window, nullptr, 60, 50, 1000, 700, SWP_NOZORDER);  // where the user put it
  const RECT place = window_rect(window);

  ASSERT_TRUE(stand_in::contains_fullscreen_element_changed(true));
  dispatch_pending_messages();
  expect_fullscreen(window);
  ASSERT_TRUE(stand_in::contains_fullscreen_element_changed(false));
  dispatch_pending_messages();
  expect_framed_at(window, place);

  ASSERT_TRUE(stand_in::contains_fullscreen_element_changed(true));
  dispatch_pending_messages();
  expect_fullscreen(window);
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
  dispatch_pending_messages();
  ASSERT_EQ(stand_in::record().controllers.size(), 2u);
  expect_framed_at(window, place, 1);
  ASSERT_TRUE(stand_in::contains_fullscreen_element_changed(true));  // the new web view's page
  dispatch_pending_messages();
  expect_fullscreen(window, 1);
}

// The page has the keyboard focus, so F11 comes through the controller: it toggles the window's
// full screen and never reaches the page. Every other key is left to the page.
TEST_F(Adapter, F11InThePageTogglesFullScreenAndOtherKeysGoToThePage) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  SetWindowPos(window, nullptr, 60, 50, 1000, 700, SWP_NOZORDER);
  const RECT place = window_rect(window);
  struct passed_on {
    const char* what;
    stand_in::key_event key;
    int held = 0;  // a modifier down meanwhile
  };
  const passed_on keys[] = {
      {"F11 released", {COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, VK_F11}},
      {"F11 held down", {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F11, true}},
      {"Alt+F11", {COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_F11, false, true}},
      {"Ctrl+F11", {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F11}, VK_CONTROL},
      {"Shift+F11", {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F11}, VK_SHIFT},
      {"F5", {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F5}},
      {"Escape", {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_ESCAPE}},
  };
  for (const passed_on& next : keys) {
    SCOPED_TRACE(next.what);
    BYTE keyboard[256]{};
    if (next.held != 0) keyboard[next.held] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keyboard));
    EXPECT_EQ(stand_in::accelerator_key_pressed(next.key), false);
    keyboard[next.held] = 0;
    SetKeyboardState(keyboard);
    dispatch_pending_messages();
    expect_framed_at(window, place);
  }

  const stand_in::key_event f11{COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F11};
  EXPECT_EQ(stand_in::accelerator_key_pressed(f11), true);
  dispatch_pending_messages();
  expect_fullscreen(window);
  EXPECT_EQ(stand_in::accelerator_key_pressed(f11), true);
  dispatch_pending_messages();
  expect_framed_at(window, place);
}

// In the till mode the window is full screen of its own choice: a page element's end leaves it
// so, and only F11 takes it out, to the window's inner size with its frame.
TEST_F(Adapter, TheTillModeStaysFullScreenWhenThePageElementLeaves) {
  config::window_settings till = config::main_window::settings;
  till.fullscreen = true;
  HWND window = open_main_window(till);
  ASSERT_NE(window, nullptr);
  expect_fullscreen(window);
  ASSERT_TRUE(stand_in::contains_fullscreen_element_changed(true));
  dispatch_pending_messages();
  expect_fullscreen(window);
  ASSERT_TRUE(stand_in::contains_fullscreen_element_changed(false));
  dispatch_pending_messages();
  expect_fullscreen(window);

  EXPECT_EQ(stand_in::accelerator_key_pressed({COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F11}),
            true);
  dispatch_pending_messages();
  EXPECT_EQ(style_of(window) & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(client_area(window).right, till.inner_width);
  EXPECT_EQ(client_area(window).bottom, till.inner_height);
  EXPECT_TRUE(controller().bounds.back() == client_area(window));
}

// Closing the window closes the web view first and waits for its browser process, which then
// writes the profile's last changes; with a bound, for a process that does not end.
TEST_F(Adapter, CloseWaitsForTheBrowserProcessWithABound) {
  const std::wstring event_name =
      L"qelto-stand-in-closed-" + std::to_wstring(GetCurrentProcessId());
  HANDLE closed_event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  {
    test::child_process browser(L"exit-after-event " + event_name + L" 400");
    ASSERT_TRUE(browser.started());
    stand_in::options().close_event = event_name;
    stand_in::options().browser_process_id = browser.process_id();
    HWND window = open_main_window();
    ASSERT_NE(window, nullptr);
    const auto before = std::chrono::steady_clock::now();
    SendMessageW(window, WM_CLOSE, 0, 0);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(controller().closes, 1);
    EXPECT_TRUE(controller().parent_shown_at_close);
    EXPECT_EQ(browser.wait(0ms), 0u) << "the close did not wait for the browser process";
    EXPECT_GE(took, 350ms);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(quit_posted());
  }
  {
    ResetEvent(closed_event);
    stand_in::reset();
    test::child_process browser(L"exit-after-event qelto-never-set-" + event_name + L" 0");
    ASSERT_TRUE(browser.started());
    stand_in::options().browser_process_id = browser.process_id();
    HWND window = open_main_window();
    ASSERT_NE(window, nullptr);
    const auto before = std::chrono::steady_clock::now();
    SendMessageW(window, WM_CLOSE, 0, 0);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(controller().closes, 1);
    EXPECT_FALSE(browser.wait(0ms));
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 8s);
  }
  CloseHandle(closed_event);
}

TEST_F(Adapter, SessionEndClosesTheWebViewAndWaitsForTheBrowserProcess) {
  const std::wstring event_name =
      L"qelto-stand-in-session-" + std::to_wstring(GetCurrentProcessId());
  HANDLE closed_event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  test::child_process browser(L"exit-after-event " + event_name + L" 300");
  ASSERT_TRUE(browser.started());
  stand_in::options().close_event = event_name;
  stand_in::options().browser_process_id = browser.process_id();
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
  EXPECT_EQ(controller().closes, 0);  // only asked
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(controller().closes, 1);
  EXPECT_TRUE(controller().parent_shown_at_close);
  EXPECT_EQ(browser.wait(0ms), 0u) << "the session end did not wait for the browser process";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(quit_posted());
  CloseHandle(closed_event);
}

// The runtime asks for permissions and remembers the answers; a page or frame that the
// navigation policy refuses is denied without a question.
TEST_F(Adapter, PermissionRequestsOfRefusedPagesAreDeniedOthersLeftToTheRuntime) {
  ASSERT_NE(open_main_window(), nullptr);
  EXPECT_EQ(webview().site_handlers, 2);
  struct request {
    std::wstring uri;
    COREWEBVIEW2_PERMISSION_KIND kind;
    COREWEBVIEW2_PERMISSION_STATE state;
  };
  const request cases[] = {
      {start + L"/", COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {start + L"/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
       COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {start + L"/till/scan", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
       COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {L"https://example.org/", COREWEBVIEW2_PERMISSION_KIND_CAMERA,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
      {L"https://ads.example.net/frame", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
      {L"http://www.ostrelpos.com/", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
      {L"about:blank", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
      {L"", COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_STATE_DENY},
  };
  for (const request& c : cases) {
    EXPECT_EQ(stand_in::permission_requested(c.uri, c.kind), c.state) << to_utf8(c.uri);
  }
  EXPECT_TRUE(app_->handed_off.empty());  // a request is no navigation
}

TEST_F(Adapter, TheUserAgentCarriesTheProductOnEveryWebView) {
  ASSERT_NE(open_main_window(), nullptr);
  const std::wstring expected = std::wstring(stand_in::default_user_agent) + L" " +
                                to_wide(config::identity.product_name) + L"/" +
                                to_wide(config::identity.version);
  EXPECT_EQ(webview().user_agents, std::vector<std::wstring>{expected});
  EXPECT_EQ(to_utf8(expected).substr(to_utf8(expected).size() - 13), " Ostrel/0.1.0");
  // A web view made anew after its browser process is lost gets it again.
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
  dispatch_pending_messages();
  ASSERT_EQ(stand_in::record().webviews.size(), 2u);
  EXPECT_EQ(webview(1).user_agents, std::vector<std::wstring>{expected});
  EXPECT_EQ(webview(1).site_handlers, 2);
}

// The zoom factor that the user chooses is kept for the page's origin in the data folder's site
// settings, and each document of that origin is shown at it, after a restart too.
TEST_F(Adapter, TheZoomFactorIsKeptPerOriginAcrossRestarts) {
  const auto data_folder = ensure_data_folder(config::identity.identifier);
  const std::filesystem::path file =
      std::filesystem::path(std::get<std::wstring>(data_folder)) / "site-settings.json";
  std::filesystem::remove(file);
  const std::string start_origin = "https://www.ostrelpos.com";
  ASSERT_NE(open_main_window(), nullptr);
  ASSERT_TRUE(stand_in::content_loading(start + L"/", 1));
  EXPECT_EQ(controller().zoom_factors, std::vector<double>{});  // nothing kept: left at 1
  ASSERT_TRUE(stand_in::user_zoomed(1.5));
  EXPECT_EQ(site_settings::load_settings(file).state.zoom,
            (std::map<std::string, double, std::less<>>{{start_origin, 1.5}}));
  // Another origin is shown at its own factor (none kept: 1), and nothing is kept for it.
  ASSERT_TRUE(stand_in::content_loading(first_page, 2));
  EXPECT_EQ(controller().zoom_factors, std::vector<double>{1.0});
  ASSERT_TRUE(stand_in::content_loading(start + L"/sales?day=1", 3));
  EXPECT_EQ(controller().zoom_factors, (std::vector<double>{1.0, 1.5}));
  EXPECT_EQ(site_settings::load_settings(file).state.zoom.size(), 1u);

  // A restart: the file is all that is left.
  app_.reset();
  dispatch_pending_messages();
  quit_posted();
  stand_in::reset();
  ASSERT_NE(open_main_window(), nullptr);
  ASSERT_TRUE(stand_in::content_loading(start + L"/sales", 1));
  EXPECT_EQ(controller().zoom_factors, std::vector<double>{1.5});
  // Back to 100 %: forgotten.
  ASSERT_TRUE(stand_in::user_zoomed(1.0));
  EXPECT_TRUE(site_settings::load_settings(file).state.zoom.empty());
  // A factor out of the kept range is not kept.
  ASSERT_TRUE(stand_in::user_zoomed(9.0));
  EXPECT_TRUE(site_settings::load_settings(file).state.zoom.empty());
  std::filesystem::remove(file);
}

// The event loop ends while the runtime is still making the controller: the answer that comes
// later finds nobody waiting, and the controller it brings is closed and let go.
TEST_F(Adapter, CreationAnswersAfterTheLoopEndedAreLetGo) {
  stand_in::options().hold_controllers = true;
  app_ = std::make_unique<recording_app>();
  PostQuitMessage(0);  // taken after the environment's answer, which was posted before it
  const auto error = setup(*app_, config::brand::start_address);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "the event loop ended while the web view was being created");
  EXPECT_TRUE(quit_posted()) << "the loop's end was not handed on";
  EXPECT_EQ(app_->find_window("main"), nullptr);
  ASSERT_EQ(stand_in::record().environments.size(), 1u);
  ASSERT_TRUE(stand_in::record().controllers.empty());
  stand_in::release_controllers();
  dispatch_pending_messages();
  ASSERT_EQ(stand_in::record().controllers.size(), 1u);
  EXPECT_EQ(controller().closes, 1);
}

}  // namespace
}  // namespace qelto::platform::windows
