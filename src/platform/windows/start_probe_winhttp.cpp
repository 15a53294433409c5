#include "src/platform/windows/start_probe_winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <thread>
#include <utility>

#include "config/local_origin.hpp"

namespace qelto::platform::windows {
namespace {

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

HINTERNET open_session() {
  constexpr const wchar_t* agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64)";
  HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) {
    // Before Windows 8.1 (and on Wine): the system's static proxy settings.
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return session;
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
  // Each phase gets the whole limit; the page gives up after the same time of its own.
  const int phase = static_cast<int>(limit.count());
  WinHttpSetTimeouts(session.get(), phase, phase, phase, phase);
  const internet_handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return start_probe_outcome::unreachable;
  const DWORD flags =
      WINHTTP_FLAG_REFRESH |
      (parts.nScheme == INTERNET_SCHEME_HTTPS ? static_cast<DWORD>(WINHTTP_FLAG_SECURE) : 0U);
  const internet_handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                   flags));
  if (!request) return start_probe_outcome::unreachable;
  // Also on the request itself, with the wait for the response's headers named apart: not every
  // WinHTTP passes the session's on to its requests or counts that wait as receiving.
  WinHttpSetTimeouts(request.get(), phase, phase, phase, phase);
  DWORD response_wait = static_cast<DWORD>(phase);
  WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_wait,
                   sizeof(response_wait));
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof(no_cookies));
  constexpr const wchar_t* no_cache = L"Cache-Control: no-cache\r\nPragma: no-cache";
  const bool sent = WinHttpSendRequest(request.get(), no_cache, static_cast<DWORD>(-1),
                                       WINHTTP_NO_REQUEST_DATA, 0, 0, 0) != FALSE;
  const bool received = sent && WinHttpReceiveResponse(request.get(), nullptr) != FALSE;
  return outcome_of_exchange(received, received ? 0UL : GetLastError());
}

void check_start_address_async(std::wstring start_address,
                               std::function<void(start_probe_outcome)> done) {
  std::thread([address = std::move(start_address), done = std::move(done)] {
    done(check_start_address(address));
  }).detach();
}

}  // namespace qelto::platform::windows
