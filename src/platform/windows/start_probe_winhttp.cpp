#include "src/platform/windows/start_probe_winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "config/local_origin.hpp"

namespace qelto::platform::windows {
namespace {

// How long a check waits, once it has closed its request, for WinHTTP to let go of it.
constexpr DWORD closing_wait_ms = 250;

class internet_handle {
 public:
  explicit internet_handle(HINTERNET handle) : handle_(handle) {}
  internet_handle(const internet_handle&) = delete;
  internet_handle& operator=(const internet_handle&) = delete;
  ~internet_handle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  [[nodiscard]] HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// TLS 1.2 and 1.3, the web view's own range, where the system has TLS 1.3 (Windows 11, Windows
// Server 2022); elsewhere WinHTTP refuses the flag and TLS 1.2 alone is asked for. Where even that
// is refused the system's defaults stay.
void ask_for_tls_1_3(HINTERNET session) {
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols)))
    return;
  protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
}

// An asynchronous session: only an asynchronous request can be ended, by closing its handle,
// while WinHTTP still waits on the server.
HINTERNET open_session() {
  constexpr const wchar_t* agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64)";
  HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) {
    // Before Windows 8.1 (and on Wine): the system's static proxy settings.
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  if (session != nullptr) ask_for_tls_1_3(session);
  return session;
}

class event_handle {
 public:
  event_handle() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  event_handle(const event_handle&) = delete;
  event_handle& operator=(const event_handle&) = delete;
  ~event_handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// What one request's callbacks report to the check's thread, which makes every WinHTTP call
// itself. WinHTTP may call back until the request's handle has closed, after the check has
// ended, so the request holds a reference of its own, dropped by its last callback.
struct exchange_state {
  event_handle step;    // the request went out, its headers arrived, or it failed
  event_handle closed;  // the request's handle is gone
  std::atomic<bool> headers_received{false};
  std::atomic<DWORD> error{0};
};
using shared_exchange = std::shared_ptr<exchange_state>;

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
  auto* held = reinterpret_cast<shared_exchange*>(context);
  if (held == nullptr) return;
  exchange_state& state = **held;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      state.headers_received = true;
      SetEvent(state.step.get());
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      state.error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
      [[fallthrough]];
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      SetEvent(state.step.get());
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      SetEvent(state.closed.get());
      delete held;  // the request's last callback
      break;
    default:
      break;
  }
}

// On the request itself, with the wait for the response's headers named apart: not every WinHTTP
// passes the session's on to its requests or counts that wait as receiving.
void set_request_timeouts(HINTERNET request, int milliseconds) {
  WinHttpSetTimeouts(request, milliseconds, milliseconds, milliseconds, milliseconds);
  DWORD response_wait = static_cast<DWORD>(milliseconds);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_wait,
                   sizeof(response_wait));
}

bool next_step_by(const exchange_state& state, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
  return WaitForSingleObject(state.step.get(), wait) == WAIT_OBJECT_0;
}

// Sends the request and waits for its headers: true once they arrived or the request failed,
// false when `deadline` came first.
bool exchange_settled(HINTERNET request, DWORD_PTR context, exchange_state& state,
                      std::chrono::steady_clock::time_point deadline) {
  ResetEvent(state.step.get());
  state.error = 0;
  constexpr const wchar_t* no_cache = L"Cache-Control: no-cache\r\nPragma: no-cache";
  if (!WinHttpSendRequest(request, no_cache, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                          context)) {
    state.error = GetLastError();
    return true;
  }
  if (!next_step_by(state, deadline)) return false;
  if (state.error != 0) return true;
  ResetEvent(state.step.get());
  if (!WinHttpReceiveResponse(request, nullptr)) {
    state.error = GetLastError();
    return true;
  }
  return next_step_by(state, deadline);
}

}  // namespace

start_probe_answer start_probe_response(start_probe_outcome outcome) {
  const int status = start_probe_status(outcome);
  std::wstring headers = L"Cache-Control: no-store\r\nAccess-Control-Allow-Origin: https://";
  for (const char letter : config::local_page_host) headers += static_cast<wchar_t>(letter);
  return {status, outcome == start_probe_outcome::answered ? L"No Content" : L"Service Unavailable",
          headers};
}

start_probe_outcome check_start_address(std::wstring_view start_address,
                                        std::chrono::milliseconds limit) {
  // One deadline for the whole check: resolving, connecting, TLS, sending and every byte of the
  // headers. WinHTTP's own time-outs are per phase (and per read), so they only back it up.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::wstring address(start_address);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return start_probe_outcome::unreachable;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const internet_handle session(open_session());
  if (!session) return start_probe_outcome::unreachable;
  const int phase = static_cast<int>(limit.count());
  WinHttpSetTimeouts(session.get(), phase, phase, phase, phase);
  const internet_handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return start_probe_outcome::unreachable;
  const DWORD flags =
      WINHTTP_FLAG_REFRESH |
      (parts.nScheme == INTERNET_SCHEME_HTTPS ? static_cast<DWORD>(WINHTTP_FLAG_SECURE) : 0U);
  HINTERNET request = WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request == nullptr) return start_probe_outcome::unreachable;
  set_request_timeouts(request, phase);
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof(no_cookies));

  const auto state = std::make_shared<exchange_state>();
  auto* held = new shared_exchange(state);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(held);
  WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
  constexpr DWORD wanted = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
  if (WinHttpSetStatusCallback(request, on_request_status, wanted, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    delete held;
    WinHttpCloseHandle(request);
    return start_probe_outcome::unreachable;
  }

  bool settled = exchange_settled(request, context, *state, deadline);
  // A server that asks for a client certificate is asked again with none, as the web view
  // connects to it when no certificate fits.
  if (settled && state->error == ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED) {
    WinHttpSetOption(request, WINHTTP_OPTION_CLIENT_CERT_CONTEXT, WINHTTP_NO_CLIENT_CERT_CONTEXT,
                     0);
    settled = exchange_settled(request, context, *state, deadline);
  }
  const bool headers = settled && state->headers_received;
  const DWORD error = settled ? state->error.load() : static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT);
  // At the deadline WinHTTP may still wait on the server. Closing the handle ends that, and a
  // read under way ends within the 1 ms time-out (some WinHTTPs finish it before they let go of
  // a closed handle); the check waits briefly for the request's last callback, so that no
  // connection of it outlives the check.
  if (!settled) set_request_timeouts(request, 1);
  WinHttpCloseHandle(request);
  WaitForSingleObject(state->closed.get(), closing_wait_ms);
  return outcome_of_exchange(headers, error);
}

void check_start_address_async(std::wstring start_address,
                               std::function<void(start_probe_outcome)> done) {
  std::thread([address = std::move(start_address), done = std::move(done)] {
    done(check_start_address(address));
  }).detach();
}

}  // namespace qelto::platform::windows
