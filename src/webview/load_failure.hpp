// Why a top-level load failed, and what the shell makes of it. Each platform layer names the
// cause from its web engine's own error; the class of that cause is decided here, once, so that
// both platforms treat an aborted navigation, a download or an outage alike.
#pragma once

namespace qelto {

// What the shell makes of a failed top-level load.
enum class load_failure {
  network,      // no answer: refused, reset or timed-out connection, name or certificate failure
  http_status,  // an answer with an error status (the web view shows that answer's page)
  other,        // cancelled, stopped by the navigation policy, turned into a download, ...
};

// What went wrong, in the terms both engines' errors map onto.
enum class load_failure_cause {
  cancelled,             // stopped by the user, the page or a newer navigation
  blocked_by_policy,     // the navigation policy or the engine's own rules refused it
  turned_into_download,  // the response is saved as a download instead of shown
  aborted,              // ended by the engine without a network fault (downloads, superseded loads)
  unsupported_content,  // an unknown scheme, media the engine cannot play, a missing local file
  http_error_status,    // the server answered with a 4xx or 5xx status
  authentication_required,  // the server or a proxy asked for credentials
  cannot_connect,           // refused, unreachable, no route to the host
  name_not_resolved,        // the host name did not resolve
  timed_out,                // no answer in time
  connection_lost,          // reset or closed part way
  invalid_response,         // an answer that is not valid HTTP, or a redirect that failed
  tls_failure,              // certificate or handshake failure
  transport_error,          // any other error of the engine's network stack
  unknown,                  // the engine gives no reason
};

[[nodiscard]] constexpr load_failure classify_load_failure(load_failure_cause cause) {
  switch (cause) {
    case load_failure_cause::http_error_status:
    case load_failure_cause::authentication_required:
      return load_failure::http_status;
    case load_failure_cause::cannot_connect:
    case load_failure_cause::name_not_resolved:
    case load_failure_cause::timed_out:
    case load_failure_cause::connection_lost:
    case load_failure_cause::invalid_response:
    case load_failure_cause::tls_failure:
    case load_failure_cause::transport_error:
      return load_failure::network;
    case load_failure_cause::cancelled:
    case load_failure_cause::blocked_by_policy:
    case load_failure_cause::turned_into_download:
    case load_failure_cause::aborted:
    case load_failure_cause::unsupported_content:
    case load_failure_cause::unknown:
      return load_failure::other;
  }
  return load_failure::other;
}

}  // namespace qelto
