// The probe path of the local origin on Windows: the bootstrap page's ask is answered after the
// shell has asked the start address itself with WinHTTP (start_probe_winhttp.hpp), through the
// event's deferral and the window's messages.
#include "src/platform/windows/webview2_core.hpp"

#include "src/platform/windows/start_probe_winhttp.hpp"

namespace qelto::platform::windows {

com_ptr<ICoreWebView2WebResourceResponse> webview_core::probe_response(
    start_probe_outcome outcome) {
  const start_probe_answer answer = start_probe_response(outcome);
  com_ptr<ICoreWebView2WebResourceResponse> response;
  live_.environment->CreateWebResourceResponse(nullptr, answer.status, answer.reason.c_str(),
                                               answer.headers.c_str(), response.put());
  return response;
}

// The bootstrap page's probe: only a page of the local origin has the start address checked, and
// its request waits, through the event's deferral, for the check on a thread of its own, whose
// outcome comes back through the window's messages (start_probe_checked).
void webview_core::answer_start_probe(ICoreWebView2& sender,
                                      ICoreWebView2WebResourceRequestedEventArgs& args) {
  if (!is_local_origin_page(source_of(sender), "https")) {
    const local_answer refused{403, "Forbidden", "Cache-Control: no-store\r\n", {}};
    args.put_Response(page_response(*live_.environment.get(), refused).get());
    return;
  }
  if (start_hold_.answer_unreachable_now()) {
    args.put_Response(probe_response(start_probe_outcome::unreachable).get());
    return;
  }
  com_ptr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) return;
  const WPARAM request = ++last_probe_;
  live_.probes.emplace(
      request,
      pending_probe{com_ptr<ICoreWebView2WebResourceRequestedEventArgs>::share(&args), deferral});
  check_start_address_async(
      to_wide(settings_.start_address), [window = window_, request](start_probe_outcome outcome) {
        PostMessageW(window, start_probe_checked_message, request, static_cast<LPARAM>(outcome));
      });
}

// Back on the window's thread: the waiting request is answered, unless its web view was closed
// or made anew meanwhile (then it was dropped unanswered).
void webview_core::start_probe_checked(WPARAM request, start_probe_outcome outcome) {
  const auto found = live_.probes.find(request);
  if (found == live_.probes.end()) return;
  const pending_probe pending = found->second;
  live_.probes.erase(found);
  if (const auto response = probe_response(outcome)) pending.args->put_Response(response.get());
  pending.deferral->Complete();
}

}  // namespace qelto::platform::windows
