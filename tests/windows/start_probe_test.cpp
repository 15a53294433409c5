// The start address's probe with WinHTTP against real loopback servers: one in this process,
// which answers as told, holds a request without answering, feeds its answer slowly, or is not
// there at all; and the HTTPS servers of tls_loopback_servers.py, which CTest starts.
#include "src/platform/windows/start_probe_winhttp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/windows/loopback_server.hpp"

namespace qelto::platform::windows {
namespace {

using namespace std::chrono_literals;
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
      {"407 of a proxy on the way", response("407 Proxy Authentication Required",
                                             "Proxy-Authenticate: Basic realm=\"office\"\r\n")},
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
}

// Headers that come slower than the limit, a byte at a time (each read well within WinHTTP's
// own per-read time-out).
std::string slow_headers() {
  return response("200 OK", "X-Padding: " + std::string(120, 'p') + "\r\n");
}

// The limit holds for the whole check, whichever phase the server stalls in, and the check lets
// go of its connection by then.
TEST(StartProbeWinHttp, AServerThatStallsInAnyPhaseIsUnreachableWithinTheLimit) {
  constexpr auto limit = 1000ms;
  const struct {
    const char* name;
    std::string answer;
    std::chrono::milliseconds byte_interval;
    const wchar_t* scheme;
  } cases[] = {
      {"connection accepted, request never answered", "", 0ms, L"http"},
      {"connection accepted, TLS handshake never answered", "", 0ms, L"https"},
      {"headers a byte every 50 ms", slow_headers(), 50ms, L"http"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    loopback_server server(each.answer, each.byte_interval);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check_start_address(server.address(L"/", each.scheme), limit),
              start_probe_outcome::unreachable);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, limit - 50ms);
    EXPECT_LT(took, limit + 1s);
    EXPECT_TRUE(server.client_left_within(500ms)) << "the check's connection outlived it";
  }
}

// The figure the page relies on: its own limit is as long, so no answer comes after it gave up.
TEST(StartProbeWinHttp, TheWholeCheckKeepsToTenSecondsOnItsOwnThread) {
  loopback_server server(slow_headers(), 100ms);  // 14 s of headers
  std::atomic<bool> done{false};
  std::atomic<int> outcome{-1};
  const auto started = std::chrono::steady_clock::now();
  check_start_address_async(server.address(), [&](start_probe_outcome result) {
    outcome = static_cast<int>(result);
    done = true;
  });
  while (!done && std::chrono::steady_clock::now() - started < 20s)
    std::this_thread::sleep_for(5ms);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome, static_cast<int>(start_probe_outcome::unreachable));
  EXPECT_GE(took, start_probe_time_limit - 50ms);
  EXPECT_LT(took, start_probe_time_limit + 1s);
  EXPECT_TRUE(server.client_left_within(500ms));
}

TEST(StartProbeWinHttp, TheAnswerOnAThreadOfItsOwn) {
  loopback_server server(response("404 Not Found", ""));
  std::atomic<int> outcome{-1};
  check_start_address_async(server.address(), [&outcome](start_probe_outcome result) {
    outcome = static_cast<int>(result);
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (outcome == -1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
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

// The HTTPS servers of tls_loopback_servers.py: their ports by name, and the handshakes each has
// seen. Wine's WinHTTP trusts no authority of a test's own, so what counts here is what the
// servers saw of the check's TLS, not its outcome.
class tls_servers {
 public:
  static std::optional<tls_servers> from_environment() {
    const char* listing = std::getenv("QELTO_TLS_SERVERS");
    if (listing == nullptr) return std::nullopt;
    tls_servers servers;
    servers.folder_ = listing;
    servers.folder_.erase(servers.folder_.find_last_of("/\\") + 1);
    std::ifstream file(listing);
    std::string name;
    unsigned short port = 0;
    while (file >> name >> port) servers.ports_[name] = port;
    if (servers.ports_.empty()) return std::nullopt;
    return servers;
  }
  [[nodiscard]] std::wstring address(const std::string& name) const {
    return L"https://127.0.0.1:" + std::to_wstring(ports_.at(name)) + L"/";
  }
  // The handshakes that `name` has seen since this was last asked for it, waiting up to 2 s for
  // one: the server records a failed handshake once the client has given up on it.
  [[nodiscard]] std::vector<std::string> new_handshakes(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::vector<std::string> lines = read_log(name);
    while (lines.size() <= seen_[name] && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      lines = read_log(name);
    }
    const std::size_t seen = std::exchange(seen_[name], lines.size());
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen, lines.size())), lines.end()};
  }
  // Counts what `name` has seen so far as seen.
  void skip_handshakes(const std::string& name) { seen_[name] = read_log(name).size(); }

 private:
  [[nodiscard]] std::vector<std::string> read_log(const std::string& name) const {
    std::ifstream file(folder_ + name + ".log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string folder_;
  std::map<std::string, unsigned short> ports_;
  std::map<std::string, std::size_t> seen_;
};

TEST(StartProbeWinHttpTls, TheCheckSpeaksTheWebViewsTlsWithNoClientCertificate) {
  auto servers = tls_servers::from_environment();
  if (!servers) GTEST_SKIP() << "no HTTPS servers: QELTO_TLS_SERVERS names none (CTest sets it)";
  for (const char* name : {"client_certificate", "tls_1_1_only"}) servers->skip_handshakes(name);
  // Asked for a certificate, the check goes on without one (and does not ask over and over).
  EXPECT_EQ(check_start_address(servers->address("client_certificate")),
            start_probe_outcome::unreachable);  // its authority is nobody's
  const auto asked = servers->new_handshakes("client_certificate");
  ASSERT_FALSE(asked.empty());
  EXPECT_LE(asked.size(), 2u);
  EXPECT_EQ(asked.back().rfind("done TLSv1.", 0), 0u) << asked.back();
  EXPECT_EQ(asked.back().substr(asked.back().rfind(' ') + 1), "none") << asked.back();

  // TLS 1.1, which the web view no longer speaks, gets no handshake from the check either.
  EXPECT_EQ(check_start_address(servers->address("tls_1_1_only")),
            start_probe_outcome::unreachable);
  const auto old_protocol = servers->new_handshakes("tls_1_1_only");
  ASSERT_FALSE(old_protocol.empty());
  for (const auto& handshake : old_protocol) {
    EXPECT_EQ(handshake, "failed");
  }
}

}  // namespace
}  // namespace qelto::platform::windows
