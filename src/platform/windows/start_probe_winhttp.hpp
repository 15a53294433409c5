// The probe path of the local origin on Windows: the bootstrap page's ask of
// https://qelto.localhost/probe is answered after the shell has asked the start address itself
// with WinHTTP (src/webview/start_probe.hpp says why and what the page is told).
//
// The WebView2 adapter answers that address in its WebResourceRequested handler, before the
// page table: it takes the event's deferral, starts `check_start_address_async`, and, back on the
// window's thread (the callback runs on the check's own thread), answers with
// `start_probe_response` through CreateWebResourceResponse and completes the deferral. Only a
// page of the local origin gets a check (`is_local_origin_page` with the view's Source); any
// other asker is answered 403 at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "src/webview/start_probe.hpp"

namespace qelto::platform::windows {

// What a WinHTTP exchange that ended with `headers_received` (the response's status line and
// headers arrived: any status, a redirect not followed) or with the WinHTTP error `error` means.
// A proxy's 407 is such an answer too: the page then goes to the start address, and the web view
// asks for the proxy's credentials in its own sign-in dialog (or, cancelled, shows the proxy's
// 407 page, an HTTP answer that does not bring the bootstrap page back).
[[nodiscard]] constexpr start_probe_outcome outcome_of_exchange(bool headers_received,
                                                                unsigned long error) {
  return headers_received && error == 0 ? start_probe_outcome::answered
                                        : start_probe_outcome::unreachable;
}

// The answer the page gets: status, reason phrase and the headers as CreateWebResourceResponse
// takes them (lines separated by CR LF), with no body.
struct start_probe_answer {
  int status;
  std::wstring reason;
  std::wstring headers;
};
[[nodiscard]] start_probe_answer start_probe_response(start_probe_outcome outcome);

// One GET of `start_address` with WinHTTP: redirects not followed, the system's proxy settings
// (automatic proxy, as the web view uses; the plain default where the system has none of that),
// the system's certificate checks, no client certificate, TLS 1.3 where the system has it, no
// cookies, no cache. Blocks for at most `limit` in all, whichever phase the server stalls in,
// and then a moment for WinHTTP to let go of the connection: nothing of the check outlives it.
[[nodiscard]] start_probe_outcome check_start_address(
    std::wstring_view start_address,
    std::chrono::milliseconds limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(start_probe_time_limit));

// The same on a thread of its own, which ends once `done` has been called there with the outcome.
void check_start_address_async(std::wstring start_address,
                               std::function<void(start_probe_outcome)> done);

}  // namespace qelto::platform::windows
