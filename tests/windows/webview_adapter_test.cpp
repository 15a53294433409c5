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
#include <utility>
#include <variant>
#include <vector>

#include "config/identity.hpp"
#include "src/pages/page_request.hpp"
#include "src/pages/page_table.hpp"
#include "src/platform/fixed_context.hpp"
#include "src/platform/windows/application_win32.hpp"
#include "src/platform/windows/data_folder.hpp"
#include "src/platform/windows/embedded_webview.hpp"
#include "src/platform/windows/single_instance.hpp"
#include "src/platform/windows/start_probe_winhttp.hpp"
#include "src/platform/windows/webview_decisions.hpp"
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
  void open_with_system(std::string_view address) override {
    handed_off.emplace_back(address);
    if (stand_in::inside_event()) handed_off_inside_an_event.emplace_back(address);
  }
  std::vector<std::string> handed_off;
  // The system opener may block or pump messages: never inside the runtime's event.
  std::vector<std::string> handed_off_inside_an_event;
};

bool quit_seen = false;  // a WM_QUIT that dispatch_pending_messages took

void dispatch_pending_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit_seen = true;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool quit_posted() {
  MSG message;
  const bool posted = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  return std::exchange(quit_seen, false) || posted;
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

// The user closes the window: the page is asked to leave first, then the window closes.
void close_window(HWND window, std::chrono::milliseconds limit = 10s) {
  SendMessageW(window, WM_CLOSE, 0, 0);
  handle_messages_until([window] { return !IsWindow(window); }, limit);
}

class Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    stand_in::reset();
    quit_seen = false;
  }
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
  // The first page waited for the script to take effect.
  EXPECT_EQ(webview().scripts_at_navigations, std::vector<std::size_t>{1});
  EXPECT_EQ(webview().handlers, 7);
  EXPECT_EQ(controller().handlers, 1);
  // The window opened with the focus, and the focus went on into the page.
  EXPECT_GE(controller().focus_moves, 1);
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
  ASSERT_NE(GetActiveWindow(), window);
  int moves = controller().focus_moves;
  SetForegroundWindow(window);  // activated, as Alt+Tab does
  dispatch_pending_messages();
  EXPECT_GT(controller().focus_moves, moves);

  SetForegroundWindow(other);
  SetFocus(other);
  moves = controller().focus_moves;
  app_->find_window("main")->focus();  // what a second launch asks
  dispatch_pending_messages();
  EXPECT_GT(controller().focus_moves, moves);
  DestroyWindow(other);
}

TEST_F(Adapter, LocalOriginRequestsAreAnsweredFromThePageTableAndOthersLeftAlone) {
  ASSERT_NE(open_main_window(), nullptr);
  constexpr auto all_sources = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL;
  EXPECT_EQ(
      webview().filters,
      (std::vector<stand_in::resource_filter>{
          {L"https://qelto.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, all_sources},
          {L"http://qelto.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, all_sources}}));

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
    EXPECT_FALSE(outcome.handled) << to_utf8(address);  // no filter of the adapter's matches
  }
}

// The local origin is always the shell's: a request of a frame of another origin, a worker's or
// a service worker's reaches the adapter where the runtime filters by source; an older runtime
// without that (the old filter call) misses what its documentation says it misses.
TEST_F(Adapter, EverySourcesRequestOfTheLocalOriginIsAnsweredWhereTheRuntimeCanFilterBySource) {
  using source = stand_in::request_source;
  const struct {
    const char* name;
    source from;
    bool reached_by_the_old_call;
  } requests[] = {
      {"the top document", source::top_document, true},
      {"a frame of the same origin", source::same_origin_frame, true},
      {"a frame of another origin", source::other_origin_frame, false},
      {"a dedicated worker", source::dedicated_worker, true},
      {"a shared worker", source::shared_worker, false},
      {"a service worker", source::service_worker, false},
  };
  for (const bool source_kinds : {true, false}) {
    SCOPED_TRACE(source_kinds ? "with source kinds" : "an older runtime");
    stand_in::reset();
    stand_in::options().source_kind_filters = source_kinds;
    ASSERT_NE(open_main_window(), nullptr);
    for (const auto& request : requests) {
      SCOPED_TRACE(request.name);
      const auto outcome = stand_in::web_resource_requested(
          first_page, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, request.from);
      const bool answered = outcome.answer && outcome.answer->status == 200;
      EXPECT_EQ(answered, source_kinds || request.reached_by_the_old_call);
    }
    app_.reset();
    dispatch_pending_messages();
  }
}

const std::wstring probe = L"https://qelto.localhost/probe";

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

// The shell's check and the web view's load are two clients: the check is answered, the page's
// load fails with a reset connection. The next probe is told "unreachable" without a check, so
// the bootstrap page shows its offline screen instead of sending the window straight back; the
// ask after that (Try again, the online event, the retry) is checked again, and a page of the
// start address that loads lets go of the hold.
TEST_F(Adapter, AfterTheStartAddressFailsToLoadTheNextProbeIsUnreachableWithoutACheck) {
  test::loopback_server server(test::response("200 OK", ""));
  ASSERT_NE(open_main_window(config::main_window::settings, to_utf8(server.address())), nullptr);
  const auto ask_probe = [](int expected_status) {
    stand_in::content_loading(first_page, 1);
    const auto outcome =
        stand_in::web_resource_requested(probe, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH);
    if (outcome.deferred) {
      EXPECT_TRUE(handle_messages_until([&] { return outcome.deferred->completed; }));
    }
    const auto& answer = outcome.deferred ? outcome.deferred->answer : outcome.answer;
    EXPECT_TRUE(answer);
    EXPECT_EQ(answer ? answer->status : 0, expected_status);
    return outcome.deferred != nullptr;  // whether it waited for a check
  };
  UINT64 id = 100;
  const auto load_start_address = [&](bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                      int http_status) {
    ASSERT_EQ(stand_in::navigation_starting(server.address(L"/"), ++id), false);
    ASSERT_TRUE(stand_in::navigation_completed(id, success, status, http_status));
  };

  EXPECT_TRUE(ask_probe(204));
  EXPECT_EQ(server.requests(), 1);
  load_start_address(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, 0);
  EXPECT_EQ(webview().navigations.back(), first_page);
  EXPECT_FALSE(ask_probe(503));
  EXPECT_EQ(server.requests(), 1) << "the held answer asked the server";
  EXPECT_TRUE(ask_probe(204));
  EXPECT_EQ(server.requests(), 2);

  // A load of the start address that the server answers, even with an error of its own, ends
  // the hold before the bootstrap page asks again.
  load_start_address(false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0);
  load_start_address(false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 500);
  EXPECT_TRUE(ask_probe(204));
  EXPECT_EQ(server.requests(), 3);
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
  close_window(dynamic_cast<window_win32*>(app_->find_window("main"))->handle());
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
  dialog_presser(HWND owner, int button, std::optional<std::wstring> typed,
                 std::chrono::milliseconds limit = 10s)
      : limit_(limit),
        thread_([this, owner, button, typed = std::move(typed)] { press(owner, button, typed); }) {}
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
    const auto deadline = std::chrono::steady_clock::now() + limit_;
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
  std::chrono::milliseconds limit_;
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

// A frame of another site cannot speak as the product: its dialog names its origin. A dialog
// whose document has gone before the window shows it (its renderer ended, or the page navigated
// away) is never shown, and the page is let go as with a dismissed dialog.
TEST_F(Adapter, AFramesDialogNamesItsSiteAndADialogOfAGoneDocumentIsNeverShown) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(stand_in::content_loading(start + L"/sales", 1));
  const std::wstring named = L"An embedded page at https://ads.example.net says:";
  const struct {
    const char* name;
    std::wstring uri;
    bool names_the_site;
  } askers[] = {
      {"the top document", start + L"/sales", false},
      {"a frame of the same site", start + L"/widgets/pad", false},
      {"a frame of another site", L"https://ads.example.net/banner?slot=2", true},
  };
  for (const auto& asker : askers) {
    SCOPED_TRACE(asker.name);
    dialog_presser presser(window, IDOK, std::wstring(L"1234"));
    const auto answer = stand_in::script_dialog_opening(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT,
                                                        L"Manager PIN", L"", asker.uri);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(handle_messages_until([&] { return answer->completed; }));
    const pressed_dialog pressed = presser.result();
    EXPECT_EQ(pressed.title, to_wide(config::identity.product_name));
    EXPECT_NE(pressed.texts.find(L"Manager PIN"), std::wstring::npos) << to_utf8(pressed.texts);
    EXPECT_EQ(pressed.texts.find(named) != std::wstring::npos, asker.names_the_site)
        << to_utf8(pressed.texts);
    EXPECT_EQ(answer->result_text, L"1234");
  }

  for (const bool renderer_ended : {true, false}) {
    SCOPED_TRACE(renderer_ended ? "its renderer ended" : "the page navigated away");
    const auto answer = stand_in::script_dialog_opening(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM,
                                                        L"Void the sale?", L"");
    ASSERT_TRUE(answer);
    if (renderer_ended) {
      ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
    } else {
      ASSERT_EQ(stand_in::navigation_starting(start + L"/closing", 70), false);
    }
    dialog_presser presser(window, IDOK, std::nullopt, 1500ms);  // presses one, should it come
    EXPECT_TRUE(handle_messages_until([&] { return answer->completed; }, 3s));
    EXPECT_FALSE(presser.result().found) << "a dialog of a gone document was shown";
    EXPECT_FALSE(answer->accepted);
  }
}

// A lost browser process: the new web view is made once both of the runtime's reports have come,
// in either order, and a creation that fails is tried again after a back-off. A runtime that
// stays broken (every creation fails, or every web view crashes at once) is tried a bounded
// number of times; then the user is told, and chooses Retry or Cancel (which closes).
TEST_F(Adapter, ALostBrowserProcessIsRecoveredWithABoundThenExplained) {
  const std::size_t limit = browser_recovery::attempt_limit;
  const struct {
    const char* name;
    stand_in::exit_order order;
    int failing_environments;  // after the first; negative: every one
    bool crash_on_start;
    std::size_t environments;  // made in all, the first included
    bool explained;
    bool exit_event = true;  // the runtime has BrowserProcessExited
  } cases[] = {
      {"ProcessFailed first", stand_in::exit_order::failed_first, 0, false, 2, false},
      {"BrowserProcessExited first", stand_in::exit_order::exited_first, 0, false, 2, false},
      {"a runtime without BrowserProcessExited", stand_in::exit_order::failed_first, 0, false, 2,
       false, false},
      {"a creation fails once", stand_in::exit_order::failed_first, 1, false, 3, false},
      {"every creation fails", stand_in::exit_order::exited_first, -1, false, 1 + limit, true},
      {"a crash on every start, ProcessFailed first", stand_in::exit_order::failed_first, 0, true,
       1 + limit, true},
      {"a crash on every start, BrowserProcessExited first", stand_in::exit_order::exited_first, 0,
       true, 1 + limit, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    stand_in::reset();
    stand_in::options().crash_on_start = each.crash_on_start;
    stand_in::options().crash_order = each.order;
    stand_in::options().browser_exited_event = each.exit_event;
    HWND window = open_main_window();
    ASSERT_NE(window, nullptr);
    stand_in::options().failing_environments = each.failing_environments;
    const auto& runtime = stand_in::record();
    if (!each.crash_on_start) {
      ASSERT_TRUE(stand_in::lose_browser_process(each.order));
    }
    if (!each.explained) {
      ASSERT_TRUE(handle_messages_until(
          [&] { return runtime.webviews.size() == 2 && !webview(1).navigations.empty(); }));
      EXPECT_EQ(webview(1).navigations, std::vector<std::wstring>{first_page});
      EXPECT_EQ(webview(1).handlers, 7);
      // The window is active: the keys go into the new page.
      EXPECT_GE(stand_in::record().controllers.back()->focus_moves, 1);
      handle_messages_until([] { return false; }, 300ms);
      EXPECT_EQ(runtime.environments.size(), each.environments);
      EXPECT_EQ(runtime.environments.back().result, S_OK);
      EXPECT_EQ(runtime.webviews.size(), 2u);
      EXPECT_EQ(controller(0).closes, 1);
      app_.reset();
      dispatch_pending_messages();
      continue;
    }
    // The explanation comes after the back-offs; meanwhile nothing more is made.
    dialog_presser cancel(window, IDCANCEL, std::nullopt, 30s);
    ASSERT_TRUE(handle_messages_until([&] { return !IsWindow(window); }, 30s));
    const pressed_dialog pressed = cancel.result();
    ASSERT_TRUE(pressed.found);
    EXPECT_EQ(pressed.title, to_wide(config::identity.product_name));
    EXPECT_NE(pressed.texts.find(L"could not be started again"), std::wstring::npos)
        << to_utf8(pressed.texts);
    EXPECT_EQ(runtime.environments.size(), each.environments);
    app_.reset();
    dispatch_pending_messages();
  }
}

// Retry after the explanation starts afresh: a runtime that works again brings the page back.
TEST_F(Adapter, RetryAfterTheExplanationMakesTheWebViewAgain) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  // Every attempt fails, and the next one, after Retry, succeeds: the runtime was repaired.
  stand_in::options().failing_environments = browser_recovery::attempt_limit;
  ASSERT_TRUE(stand_in::lose_browser_process(stand_in::exit_order::failed_first));
  dialog_presser retry(window, IDRETRY, std::nullopt, 30s);
  ASSERT_TRUE(handle_messages_until([] { return stand_in::record().webviews.size() == 2; }, 30s));
  EXPECT_TRUE(retry.result().found);
  EXPECT_EQ(stand_in::record().environments.size(), 2 + browser_recovery::attempt_limit);
  EXPECT_EQ(stand_in::record().environments.back().result, S_OK);
  EXPECT_EQ(webview(1).navigations, std::vector<std::wstring>{first_page});
  EXPECT_TRUE(IsWindow(window));
}

// The policy decides within the event; a refused target goes to the system from the window's
// messages, after the handler has returned, never inside the event.
TEST_F(Adapter, NavigationsAndNewWindowsPassThePolicy) {
  ASSERT_NE(open_main_window(), nullptr);
  EXPECT_EQ(stand_in::navigation_starting(start + L"/sales", 2), false);
  EXPECT_EQ(stand_in::navigation_starting(first_page, 3), false);
  dispatch_pending_messages();
  EXPECT_TRUE(app_->handed_off.empty());
  EXPECT_EQ(stand_in::navigation_starting(L"https://example.org/elsewhere", 4), true);
  dispatch_pending_messages();
  EXPECT_EQ(app_->handed_off, std::vector<std::string>{"https://example.org/elsewhere"});

  // A new window is never opened: an allowed target loads in the main web view.
  EXPECT_EQ(stand_in::new_window_requested(start + L"/receipt"), true);
  dispatch_pending_messages();
  EXPECT_EQ(webview().navigations.back(), start + L"/receipt");
  const std::size_t navigations = webview().navigations.size();
  EXPECT_EQ(stand_in::new_window_requested(L"mailto:shop@example.org"), true);
  dispatch_pending_messages();
  EXPECT_EQ(webview().navigations.size(), navigations);
  EXPECT_EQ(app_->handed_off.back(), "mailto:shop@example.org");
  EXPECT_EQ(app_->handed_off_inside_an_event, std::vector<std::string>{});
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
    close_window(window);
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
    close_window(window);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(controller().closes, 1);
    EXPECT_FALSE(browser.wait(0ms));
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 8s);
  }
  CloseHandle(closed_event);
}

// Closing the window runs the page's beforeunload first, through the shell's own leave question:
// "Leave" and a page without a handler close, "Stay" keeps the window and the page, a page that
// never answers is closed after a few seconds; the question may come before NavigationStarting
// or after it.
TEST_F(Adapter, ClosingAsksThePageToLeaveFirst) {
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(leave_answer_limit);
  const struct {
    const char* name;
    stand_in::page_leave page;
    stand_in::leave_order order;
    int button;  // 0: no question is shown
    bool closes;
  } cases[] = {
      {"no handler", stand_in::page_leave::goes, stand_in::leave_order::question_first, 0, true},
      {"Leave, question first", stand_in::page_leave::asks, stand_in::leave_order::question_first,
       IDYES, true},
      {"Leave, NavigationStarting first", stand_in::page_leave::asks,
       stand_in::leave_order::starting_first, IDYES, true},
      {"Stay, question first", stand_in::page_leave::asks, stand_in::leave_order::question_first,
       IDNO, false},
      {"Stay, NavigationStarting first", stand_in::page_leave::asks,
       stand_in::leave_order::starting_first, IDNO, false},
      {"a hung page", stand_in::page_leave::hangs, stand_in::leave_order::question_first, 0, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    stand_in::reset();
    HWND window = open_main_window();
    ASSERT_NE(window, nullptr);
    stand_in::content_loading(start + L"/sales", 1);
    stand_in::options().leaving = each.page;
    stand_in::options().leave_question = each.order;
    dialog_presser presser(window, each.button != 0 ? each.button : IDOK, std::nullopt,
                           each.button != 0 ? 10s : 1s);
    const auto before = std::chrono::steady_clock::now();
    close_window(window, each.closes ? 10s : 1s);
    const auto took = std::chrono::steady_clock::now() - before;
    const pressed_dialog pressed = presser.result();
    EXPECT_EQ(pressed.found, each.button != 0);
    if (pressed.found) {
      EXPECT_EQ(pressed.title, to_wide(config::identity.product_name));
      EXPECT_NE(pressed.texts.find(L"Leave this page?"), std::wstring::npos);
    }
    EXPECT_EQ(webview().navigations.back(), L"about:blank");
    if (!each.closes) {
      // Kept, page and all, past the bound for a page that does not answer.
      handle_messages_until([] { return false; }, limit + 500ms);
      EXPECT_TRUE(IsWindow(window));
      EXPECT_EQ(controller().closes, 0);
      EXPECT_EQ(stand_in::record().controllers.size(), 1u);
      // Asked again, the page now lets itself be left.
      stand_in::options().leaving = stand_in::page_leave::goes;
      close_window(window);
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(controller().closes, 1);
    if (each.page == stand_in::page_leave::hangs) {
      EXPECT_GE(took, limit);
    } else if (each.closes) {
      EXPECT_LT(took, limit) << "the close waited for the bound";
    }
    app_.reset();
    dispatch_pending_messages();
  }
}

// The session's end closes without asking the page, which a user at the end of the session
// could not answer.
TEST_F(Adapter, TheSessionsEndClosesWithoutAskingThePage) {
  HWND window = open_main_window();
  ASSERT_NE(window, nullptr);
  stand_in::options().leaving = stand_in::page_leave::asks;
  stand_in::content_loading(start + L"/sales", 1);
  dialog_presser presser(window, IDYES, std::nullopt, 1s);
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(presser.result().found);
  EXPECT_EQ(controller().closes, 1);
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

// A launch that comes while the close waits for the browser process is not handed to the window
// on its way out: the single-instance service hears of the close as it begins, refuses the
// launch, which waits and then runs as the instance itself once this one has let go.
TEST_F(Adapter, ALaunchDuringTheCloseWaitsAndThenRunsOnItsOwn) {
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  test::child_process browser(L"exit-after-event qelto-never-set-launch-" + pid + L" 0");
  ASSERT_TRUE(browser.started());
  stand_in::options().browser_process_id = browser.process_id();
  ASSERT_NE(open_main_window(), nullptr);
  HWND window = dynamic_cast<window_win32*>(app_->find_window("main"))->handle();

  const std::string identifier = "com.example.qelto-test.closing-launch." + to_utf8(pid);
  int handed = 0;
  auto claimed = claim_instance(names_for(identifier), *app_,
                                [&handed](application_handle&, auto, auto) { ++handed; });
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<instance_lock>>(claimed));
  instance_lock& lock = *std::get<std::unique_ptr<instance_lock>>(claimed);
  // As the program does; the launch starts as the close begins, so it comes during the wait.
  std::optional<test::child_process> launch;
  app_->when_leaving([&] {
    lock.leaving();
    launch.emplace(L"second " + to_wide(identifier));
  });
  SendMessageW(window, WM_CLOSE, 0, 0);
  // The page is asked to leave first: the close begins once it has let the window go.
  handle_messages_until([&launch] { return launch.has_value(); }, 5s);
  ASSERT_TRUE(launch && launch->started());
  handle_messages_until([] { return false; }, 300ms);
  claimed = second_instance{};  // the process lets go, as it does once its loop has ended
  EXPECT_EQ(launch->wait(30s), 5u) << "the launch did not become the running instance";
  EXPECT_EQ(handed, 0) << "the launch was handed to the closing window";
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

// The runtime's own user agent is left alone on every web view: one set through the settings
// would clear the client hints (Sec-CH-UA, navigator.userAgentData) that sign-in hosts check.
TEST_F(Adapter, TheRuntimesUserAgentAndItsClientHintsAreKeptOnEveryWebView) {
  ASSERT_NE(open_main_window(), nullptr);
  ASSERT_TRUE(stand_in::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
  dispatch_pending_messages();
  ASSERT_EQ(stand_in::record().webviews.size(), 2u);
  for (std::size_t index : {0u, 1u}) {
    EXPECT_EQ(webview(index).user_agents, std::vector<std::wstring>{});
    EXPECT_TRUE(webview(index).client_hints);
  }
  EXPECT_EQ(webview(1).site_handlers, 2);
  EXPECT_EQ(webview(1).scripts_at_navigations, std::vector<std::size_t>{1});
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
