// The start address's probe with WinHTTP against a real loopback server in this process, which
// answers as told, holds a request without answering, or is not there at all.
#include "src/platform/windows/start_probe_winhttp.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/windows/loopback_server.hpp"

namespace qelto::platform::windows {
namespace {

using test::loopback_server;
using test::response;

TEST(StartProbeWinHttp, AnyHttpAnswerIsReachableWhateverItsHeaders) {
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"CORP same-origin, COEP, X-Frame-Options, CSP",
       response("200 OK",
                "Cross-Origin-Resource-Policy: same-origin\r\n"
                "Cross-Origin-Embedder-Policy: require-corp\r\nX-Frame-Options: DENY\r\n"
                "Content-Security-Policy: default-src 'none'\r\n"
                "Access-Control-Allow-Origin: https://other.example\r\n")},
      {"503", response("503 Service Unavailable", "")},
      {"302 to a sign-in host, not followed",
       response("302 Found", "Location: http://127.0.0.1:9/sign-in\r\n")},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    loopback_server server(each.answer);
    EXPECT_EQ(check_start_address(server.address()), start_probe_outcome::answered);
    EXPECT_EQ(server.requests(), 1);
  }
}

TEST(StartProbeWinHttp, NoAnswerIsUnreachable) {
  std::wstring closed;
  {
    loopback_server gone(response("200 OK", ""));
    closed = gone.address();
  }
  EXPECT_EQ(check_start_address(closed), start_probe_outcome::unreachable);
  EXPECT_EQ(check_start_address(L"not an address"), start_probe_outcome::unreachable);
  EXPECT_EQ(check_start_address(L"ftp://127.0.0.1/"), start_probe_outcome::unreachable);

  loopback_server hanging("");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check_start_address(hanging.address(), std::chrono::milliseconds(1000)),
            start_probe_outcome::unreachable);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(hanging.requests(), 1);
}

TEST(StartProbeWinHttp, TheAnswerOnAThreadOfItsOwn) {
  loopback_server server(response("404 Not Found", ""));
  std::atomic<int> outcome{-1};
  check_start_address_async(server.address(), [&outcome](start_probe_outcome result) {
    outcome = static_cast<int>(result);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (outcome == -1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(outcome, static_cast<int>(start_probe_outcome::answered));
}

TEST(StartProbeWinHttp, ThePageIsToldTheStatusAloneWithNoStore) {
  const auto answered = start_probe_response(start_probe_outcome::answered);
  const auto unreachable = start_probe_response(start_probe_outcome::unreachable);
  EXPECT_EQ(answered.status, 204);
  EXPECT_EQ(unreachable.status, 503);
  EXPECT_EQ(answered.headers,
            L"Cache-Control: no-store\r\nAccess-Control-Allow-Origin: https://qelto.localhost");
}

}  // namespace
}  // namespace qelto::platform::windows
