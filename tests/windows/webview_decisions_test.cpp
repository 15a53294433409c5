// What the WebView2 adapter decides, without the SDK: local requests and their answers, the
// hooks behind navigation and new-window events, bridge messages, failed loads, process
// failures and the full-screen key.
#include "src/platform/windows/webview_decisions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/pages/page_table.hpp"

namespace qelto::platform::windows {
namespace {

TEST(LocalRequests, AreHttpAndHttpsAtTheLocalPageHostOnly) {
  EXPECT_EQ(local_request_filters(),
            (std::vector<std::string>{"https://qelto.localhost/*", "http://qelto.localhost/*"}));
  for (const char* local : {"https://qelto.localhost/index.html", "http://qelto.localhost/",
                            "HTTPS://QELTO.LOCALHOST/a?b#c", "https://qelto.localhost"}) {
    EXPECT_TRUE(is_local_request(local)) << local;
  }
  for (const char* remote :
       {"https://www.ostrelpos.com/", "https://qelto.localhost.example/",
        "qelto://qelto.localhost/", "https://evil.test/https://qelto.localhost/",
        "ftp://qelto.localhost/", ""}) {
    EXPECT_FALSE(is_local_request(remote)) << remote;
  }
}

TEST(LocalRequests, AreAnsweredFromThePageTableWithItsStatusHeadersAndBytes) {
  const local_answer page =
      answer_local_request(pages::builtin_page_table(), "https://qelto.localhost/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.reason, "OK");
  EXPECT_NE(page.headers.find("Content-Type: text/html"), std::string::npos) << page.headers;
  EXPECT_NE(page.headers.find("Access-Control-Allow-Origin: https://qelto.localhost\r\n"),
            std::string::npos)
      << page.headers;
  EXPECT_TRUE(page.headers.ends_with("\r\n"));
  EXPECT_NE(page.body.find("<html"), std::string::npos);

  const local_answer missing =
      answer_local_request(pages::page_table{}, "https://qelto.localhost/nothing.js");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.reason, "Internal Server Error");
  EXPECT_NE(missing.body.find("asset not found"), std::string::npos) << missing.body;
}

TEST(NavigationAndNewWindow, TheHooksDecideAndNoNewWindowIsEverOpened) {
  std::vector<std::string> seen;
  const auto allow_start_only = [&seen](std::string_view target) {
    seen.emplace_back(target);
    return target.starts_with("https://www.ostrelpos.com/");
  };
  EXPECT_FALSE(cancels_navigation(allow_start_only, "https://www.ostrelpos.com/till"));
  EXPECT_TRUE(cancels_navigation(allow_start_only, "https://elsewhere.test/"));
  EXPECT_FALSE(cancels_navigation(nullptr, "https://elsewhere.test/"));

  const auto record = [&seen](std::string_view target) { seen.emplace_back(target); };
  EXPECT_TRUE(answer_new_window(record, "https://elsewhere.test/popup").handled);
  EXPECT_TRUE(answer_new_window(nullptr, "https://elsewhere.test/popup").handled);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"https://www.ostrelpos.com/till", "https://elsewhere.test/",
                                      "https://elsewhere.test/popup"}));
}

TEST(BridgeMessages, TheCallTextAndThePageAddressReachTheBridgeAndItsAnswerGoesBack) {
  std::vector<std::string> calls;
  const auto bridge = [&calls](std::string_view call, std::string_view page) {
    calls.push_back(std::string(call) + " from " + std::string(page));
    return std::string("answer");
  };
  EXPECT_EQ(answer_bridge_message(bridge, std::string(R"({"id":1})"), "https://qelto.localhost/"),
            "answer");
  // A message that is not a string reaches the bridge as an empty call, which it refuses.
  EXPECT_EQ(answer_bridge_message(bridge, std::nullopt, "https://www.ostrelpos.com/"), "answer");
  EXPECT_EQ(calls, (std::vector<std::string>{R"({"id":1} from https://qelto.localhost/)",
                                             " from https://www.ostrelpos.com/"}));
  EXPECT_EQ(answer_bridge_message(nullptr, std::string("x"), "p"), std::nullopt);
}

TEST(FailedLoads, WebErrorStatusesNameTheirCause) {
  using enum web_error_status;
  using cause = load_failure_cause;
  const struct {
    web_error_status status;
    cause expected;
  } cases[] = {
      {certificate_common_name_is_incorrect, cause::tls_failure},
      {certificate_expired, cause::tls_failure},
      {client_certificate_contains_errors, cause::tls_failure},
      {certificate_revoked, cause::tls_failure},
      {certificate_is_invalid, cause::tls_failure},
      {server_unreachable, cause::cannot_connect},
      {cannot_connect, cause::cannot_connect},
      {timeout, cause::timed_out},
      {error_http_invalid_server_response, cause::invalid_response},
      {redirect_failed, cause::invalid_response},
      {connection_aborted, cause::aborted},  // downloads and replaced navigations
      {connection_reset, cause::connection_lost},
      {disconnected, cause::connection_lost},
      {host_name_not_resolved, cause::name_not_resolved},
      {operation_canceled, cause::cancelled},
      {valid_authentication_credentials_required, cause::authentication_required},
      {valid_proxy_authentication_required, cause::authentication_required},
      {unexpected_error, cause::transport_error},
      {unknown, cause::unknown},
      {static_cast<web_error_status>(99), cause::transport_error},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cause_of(c.status, 0), c.expected) << static_cast<int>(c.status);
  }
  // An error status of the server's counts first, whatever WebView2 adds.
  EXPECT_EQ(cause_of(unknown, 503), cause::http_error_status);
  EXPECT_EQ(cause_of(connection_aborted, 404), cause::http_error_status);
  EXPECT_EQ(cause_of(unknown, 399), cause::unknown);
}

TEST(FailedLoads, OnlyFailedNavigationsHaveAFailure) {
  using enum web_error_status;
  EXPECT_EQ(failure_of(true, unknown, 0), std::nullopt);
  EXPECT_EQ(failure_of(true, unknown, 404), std::nullopt);
  EXPECT_EQ(failure_of(false, unknown, 503), load_failure::http_status);
  EXPECT_EQ(failure_of(false, cannot_connect, 0), load_failure::network);
  // A download or a replaced navigation keeps the page.
  EXPECT_EQ(failure_of(false, connection_aborted, 0), load_failure::other);
}

TEST(FailedLoads, TheHookGetsTheFailedNavigationsOwnAddress) {
  std::vector<std::string> asked;
  const auto hook = [&asked](std::string_view address, load_failure why) {
    asked.push_back(std::string(address) + (why == load_failure::network ? " network" : " other"));
    return why == load_failure::network;
  };
  navigation_targets targets;
  targets.started(1, "https://www.ostrelpos.com/");
  targets.started(2, "https://www.ostrelpos.com/till");
  using enum navigation_end;
  EXPECT_EQ(end_of_navigation(hook, targets, 2, false, web_error_status::cannot_connect, 0),
            shows_first_page);
  EXPECT_EQ(end_of_navigation(hook, targets, 1, false, web_error_status::operation_canceled, 0),
            other);
  EXPECT_EQ(end_of_navigation(hook, targets, 1, false, web_error_status::timeout, 0), other)
      << "a navigation completes once";
  EXPECT_EQ(end_of_navigation(nullptr, targets, 3, false, web_error_status::timeout, 0), other);
  EXPECT_EQ(asked, (std::vector<std::string>{"https://www.ostrelpos.com/till network",
                                             "https://www.ostrelpos.com/ other"}));

  // Navigations that never complete are forgotten, oldest first, beyond the limit.
  navigation_targets many;
  for (std::uint64_t id = 0; id < navigation_targets::limit + 10; ++id) {
    many.started(id, "https://www.ostrelpos.com/" + std::to_string(id));
  }
  EXPECT_EQ(many.completed(0), std::nullopt);
  EXPECT_EQ(many.completed(navigation_targets::limit + 9),
            "https://www.ostrelpos.com/" + std::to_string(navigation_targets::limit + 9));
}

// A server outside the local origin that answers (its page, or an HTTP error of its own) ends the
// probe's hold; the local origin's own pages and failures without an answer do not.
TEST(FailedLoads, OnlyAnAnswerOutsideTheLocalOriginCountsAsAnswered) {
  const auto hook = [](std::string_view, load_failure why) { return why == load_failure::network; };
  const struct {
    const char* target;
    bool success;
    web_error_status status;
    int http_status;
    navigation_end expected;
  } cases[] = {
      {"https://www.ostrelpos.com/", true, web_error_status::unknown, 200,
       navigation_end::answered},
      {"https://www.ostrelpos.com/", false, web_error_status::unknown, 503,
       navigation_end::answered},
      {"https://www.ostrelpos.com/", false, web_error_status::connection_reset, 0,
       navigation_end::shows_first_page},
      {"https://www.ostrelpos.com/", false, web_error_status::connection_aborted, 0,
       navigation_end::other},
      {"https://qelto.localhost/index.html", true, web_error_status::unknown, 200,
       navigation_end::other},
  };
  std::uint64_t id = 0;
  for (const auto& each : cases) {
    navigation_targets targets;
    targets.started(++id, each.target);
    EXPECT_EQ(end_of_navigation(hook, targets, id, each.success, each.status, each.http_status),
              each.expected)
        << each.target << " " << each.http_status;
  }
}

// How far apart the reports come decides: a hang is two unresponsive reports within 30 s, a crash
// that repeats is two renderer ends within a minute; the browser process's end always brings a
// new web view.
TEST(ProcessFailures, RepeatsAreJudgedByTheTimeBetweenThem) {
  using kind = process_failed_kind;
  using action = process_failure_action;
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  const auto at = [t0](int seconds) { return t0 + std::chrono::seconds(seconds); };
  process_failure_history history;
  EXPECT_EQ(history.failed(kind::render_process_unresponsive, at(0)), action::none);
  EXPECT_EQ(history.failed(kind::render_process_unresponsive, at(31)), action::none);
  EXPECT_EQ(history.failed(kind::render_process_unresponsive, at(36)), action::reload_page);
  EXPECT_EQ(history.failed(kind::render_process_unresponsive, at(41)), action::none);
  EXPECT_EQ(history.failed(kind::render_process_exited, at(50)), action::reload_page);
  EXPECT_EQ(history.failed(kind::render_process_unresponsive, at(55)), action::none)
      << "a renderer end starts the count of reports anew";
  EXPECT_EQ(history.failed(kind::render_process_exited, at(100)), action::show_first_page);
  EXPECT_EQ(history.failed(kind::render_process_exited, at(200)), action::reload_page);
  EXPECT_EQ(history.failed(kind::browser_process_exited, at(201)), action::recreate_web_view);
  EXPECT_EQ(history.failed(kind::browser_process_exited, at(202)), action::recreate_web_view);
  EXPECT_EQ(history.failed(static_cast<kind>(42), at(203)), action::none);
}

// F11 alone toggles the window's full screen; any other key, F11 with a modifier, its repeat
// while held and its release go on to the page.
TEST(AcceleratorKeys, OnlyF11PressedAloneTogglesFullScreen) {
  constexpr unsigned f11 = 0x7A;
  using kind = key_event_kind;
  EXPECT_TRUE(toggles_fullscreen(key_press{kind::key_down, f11}));
  const key_press passed_on[] = {
      {kind::key_up, f11},
      {kind::system_key_down, f11, false, true},  // Alt+F11
      {kind::key_down, f11, true},                // held down
      {kind::key_down, f11, false, true},
      {kind::key_down, f11, false, false, true},
      {kind::key_down, f11, false, false, false, true},
      {kind::key_down, 0x74},  // F5
      {kind::key_down, 0x7B},  // F12
      {kind::key_down, 'A'},
  };
  for (const key_press& key : passed_on) {
    EXPECT_FALSE(toggles_fullscreen(key))
        << "kind " << static_cast<int>(key.kind) << ", key " << key.virtual_key << ", repeat "
        << key.repeat << ", alt " << key.alt << ", control " << key.control << ", shift "
        << key.shift;
  }
}

// The new web view after a lost browser process: after both reports (or the first and a bounded
// wait), at once and then with a doubling back-off, a fresh count once a web view stayed up, and
// the explanation at the limit.
TEST(BrowserRecovery, BothReportsBackOffLimitAndAFreshCountAfterAStableWebView) {
  using step = browser_recovery::step;
  using kind = step::kind;
  using std::chrono::milliseconds;
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  browser_recovery recovery;
  recovery.created(t0);
  EXPECT_EQ(recovery.browser_failed(t0), (step{kind::wait, browser_recovery::other_report_wait}));
  EXPECT_EQ(recovery.browser_failed(t0), step{}) << "the same loss reported again";
  EXPECT_EQ(recovery.browser_exited(t0), (step{kind::recreate, milliseconds{0}}));
  // Creations that fail: each retried later than the one before, up to the limit.
  milliseconds delay = browser_recovery::first_back_off;
  for (int attempt = 2; attempt <= browser_recovery::attempt_limit; ++attempt) {
    EXPECT_EQ(recovery.creation_failed(), (step{kind::recreate, delay})) << attempt;
    delay *= 2;
  }
  EXPECT_EQ(recovery.creation_failed(), step{kind::explain});
  EXPECT_EQ(recovery.retry_asked(), (step{kind::recreate, milliseconds{0}}));

  // The other order, a web view that crashes at once (the count goes on), then one that stayed
  // up (a fresh count); and a report whose partner never comes.
  recovery.created(t0);
  EXPECT_EQ(recovery.browser_exited(t0).what, kind::wait);
  EXPECT_EQ(recovery.browser_failed(t0), (step{kind::recreate, browser_recovery::first_back_off}));
  recovery.created(t0);
  EXPECT_EQ(recovery.browser_failed(t0 + browser_recovery::stable_after).what, kind::wait);
  EXPECT_EQ(recovery.wait_ended(), (step{kind::recreate, milliseconds{0}}));
  EXPECT_EQ(recovery.wait_ended(), step{}) << "already being made";
  EXPECT_EQ(recovery.browser_exited(t0), step{}) << "the late report of the same loss";
}

TEST(ScriptDialogs, AFrameOfAnotherOriginIsNamedTheTopDocumentAndItsOwnOriginAreNot) {
  const std::string top = "https://www.ostrelpos.com/sales";
  const struct {
    std::string_view dialog_uri;
    std::string_view expected;
  } cases[] = {
      {"https://www.ostrelpos.com/sales", "PIN?"},
      {"https://www.ostrelpos.com/frames/pad#x", "PIN?"},
      {"about:blank", "PIN?"},  // its creator's origin
      {"https://ads.example.net/b?slot=1",
       "An embedded page at https://ads.example.net says:\n\nPIN?"},
      {"http://www.ostrelpos.com/sales",
       "An embedded page at http://www.ostrelpos.com says:\n\nPIN?"},
      {"https://www.ostrelpos.com:8443/",
       "An embedded page at https://www.ostrelpos.com:8443 says:\n\nPIN?"},
      {"data:text/html,<script>prompt(1)</script>", "An embedded page says:\n\nPIN?"},
      {"", "An embedded page says:\n\nPIN?"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(script_dialog_text("PIN?", each.dialog_uri, top), each.expected) << each.dialog_uri;
  }
}

}  // namespace
}  // namespace qelto::platform::windows
