/*
 * Turns what the web view reports into plain decisions: how to answer a request, which failure a
 * navigation ended in, what to do after a process is lost. Most functions depend only on their
 * arguments. Three objects keep state between calls: navigation_targets pairs a navigation's start
 * with its end, process_failure_history remembers hangs and renderer ends, and browser_recovery
 * paces the remaking of a lost web view. Times are passed in by the caller, so no clock is read
 * here.
 */
#include "src/platform/windows/webview_decisions.hpp"

#include <utility>

#include "config/local_origin.hpp"
#include "src/pages/page_request.hpp"
#include "src/url/url.hpp"

namespace qelto::platform::windows {

// Gives one filter per scheme, each ending in a wildcard that covers every path on the local host.
std::vector<std::string> local_request_filters() {
  std::vector<std::string> filters;
  for (const std::string_view scheme : {"https://", "http://"}) {
    std::string filter(scheme);
    filter.append(config::local_page_host).append("/*");
    filters.push_back(std::move(filter));
  }
  return filters;
}

bool is_local_request(std::string_view address) {
  const pages::split_address split = pages::split_local_origin(address);
  return split.origin.starts_with("http://") || split.origin.starts_with("https://");
}

local_answer answer_local_request(const pages::page_table& table, std::string_view address) {
  pages::page_response page = pages::serve_page_request(table, address);
  local_answer answer;
  answer.status = page.status;
  answer.reason = page.status == 200 ? "OK" : "Internal Server Error";
  // Every header line ends in CR LF, the last one too, which is the form WebView2 takes for a
  // response's headers.
  for (const auto& header : page.headers) {
    answer.headers.append(header.name).append(": ").append(header.value).append("\r\n");
  }
  answer.body = std::move(page.body);
  return answer;
}

// The hook answers whether the navigation may go ahead, so its result is inverted; without a hook
// nothing is cancelled.
bool cancels_navigation(const std::function<bool(std::string_view)>& hook,
                        std::string_view target) {
  return hook && !hook(target);
}

// The hook is only told of the target: the answer is the default one whether or not a hook is set.
new_window_answer answer_new_window(const std::function<void(std::string_view)>& hook,
                                    std::string_view target) {
  if (hook) hook(target);
  return new_window_answer{};
}

// A message that is absent still reaches the bridge, as an empty view; only a missing bridge gives
// no reply.
std::optional<std::string> answer_bridge_message(
    const std::function<std::string(std::string_view, std::string_view)>& bridge,
    const std::optional<std::string>& message, std::string_view source) {
  if (!bridge) return std::nullopt;
  return bridge(message ? std::string_view(*message) : std::string_view(), source);
}

load_failure_cause cause_of(web_error_status status, int http_status_code) {
  using cause = load_failure_cause;
  // The HTTP status wins over the web error: a 404 is http_error_status whatever `status` says,
  // while 0 or 302 falls through to the switch.
  if (http_status_code >= 400) return cause::http_error_status;
  switch (status) {
    case web_error_status::certificate_common_name_is_incorrect:
    case web_error_status::certificate_expired:
    case web_error_status::client_certificate_contains_errors:
    case web_error_status::certificate_revoked:
    case web_error_status::certificate_is_invalid:
      return cause::tls_failure;
    case web_error_status::server_unreachable:
    case web_error_status::cannot_connect:
      return cause::cannot_connect;
    case web_error_status::timeout:
      return cause::timed_out;
    case web_error_status::error_http_invalid_server_response:
    case web_error_status::redirect_failed:
      return cause::invalid_response;
    // WebView2 ends a download, and a navigation that another one replaced or that was stopped,
    // with this status and no HTTP status: the page stays.
    case web_error_status::connection_aborted:
      return cause::aborted;
    case web_error_status::connection_reset:
    case web_error_status::disconnected:
      return cause::connection_lost;
    case web_error_status::host_name_not_resolved:
      return cause::name_not_resolved;
    case web_error_status::operation_canceled:
      return cause::cancelled;
    case web_error_status::valid_authentication_credentials_required:
    case web_error_status::valid_proxy_authentication_required:
      return cause::authentication_required;
    case web_error_status::unexpected_error:
      return cause::transport_error;
    case web_error_status::unknown:
      return cause::unknown;
  }
  return cause::transport_error;  // a status newer than this list
}

// Prefixes a dialog's text when it comes from a frame of another origin, so that it can't pass for
// the top page's own. The comparison is by origin, so two paths on one host count as the same
// page. An address that doesn't parse, or has an opaque origin, gets the prefix without a name.
std::string script_dialog_text(std::string_view message, std::string_view dialog_uri,
                               std::string_view top_uri) {
  const std::string text(message);
  if (dialog_uri == top_uri || dialog_uri == "about:blank" || dialog_uri == "about:srcdoc") {
    return text;
  }
  const url::parse_result dialog = url::parse(dialog_uri);
  const url::parse_result top = url::parse(top_uri);
  if (dialog && top && dialog.value().get_origin() == top.value().get_origin()) return text;
  if (!dialog || dialog.value().get_origin().is_opaque()) {
    return "An embedded page says:\n\n" + text;
  }
  return "An embedded page at " + dialog.value().get_origin().serialize() + " says:\n\n" + text;
}

std::optional<load_failure> failure_of(bool is_success, web_error_status status,
                                       int http_status_code) {
  if (is_success) return std::nullopt;
  return classify_load_failure(cause_of(status, http_status_code));
}

// A redirect reports the same id again, so the entry is overwritten and the last target counts.
// Only a new id at the limit evicts an entry, the first in the container's order; its completion
// then finds no target.
void navigation_targets::started(std::uint64_t id, std::string target) {
  if (targets_.size() >= limit && !targets_.contains(id)) targets_.erase(targets_.begin());
  targets_.insert_or_assign(id, std::move(target));
}

std::optional<std::string> navigation_targets::completed(std::uint64_t id) {
  const auto found = targets_.find(id);
  if (found == targets_.end()) return std::nullopt;
  // The string is moved out before the erase destroys it. A second completion of the same id finds
  // nothing.
  std::string target = std::move(found->second);
  targets_.erase(found);
  return target;
}

// The target is taken out first, so the entry is gone whatever the outcome. An unknown id ends as
// `other` without asking the hook. With a hook that returns false, a 404 from a remote host is
// `answered`, because any HTTP status proves that a server replied; a timeout with status 0 is
// `other`.
navigation_end end_of_navigation(const std::function<bool(std::string_view, load_failure)>& hook,
                                 navigation_targets& targets, std::uint64_t navigation_id,
                                 bool is_success, web_error_status status, int http_status_code) {
  const std::optional<std::string> target = targets.completed(navigation_id);
  if (!target) return navigation_end::other;
  const std::optional<load_failure> why = failure_of(is_success, status, http_status_code);
  if (hook && why && hook(*target, *why)) return navigation_end::shows_first_page;
  const bool server_answered = is_success || http_status_code > 0;
  return server_answered && !is_local_request(*target) ? navigation_end::answered
                                                       : navigation_end::other;
}

// Auto-repeat is refused because a held key would otherwise flip the mode back and forth.
bool toggles_fullscreen(const key_press& key) {
  constexpr unsigned f11 = 0x7A;  // VK_F11
  return key.kind == key_event_kind::key_down && key.virtual_key == f11 && !key.repeat &&
         !key.alt && !key.control && !key.shift;
}

// A browser or renderer exit clears the hang time, since the process that hung is gone.
process_failure_action process_failure_history::failed(process_failed_kind kind,
                                                       std::chrono::steady_clock::time_point now) {
  switch (kind) {
    case process_failed_kind::browser_process_exited:
      unresponsive_since_.reset();
      return process_failure_action::recreate_web_view;
    case process_failed_kind::render_process_exited:
      unresponsive_since_.reset();
      return renderer_ends_.ended(now) == renderer_recovery::reload_page
                 ? process_failure_action::reload_page
                 : process_failure_action::show_first_page;
    case process_failed_kind::render_process_unresponsive:
      // The first hang report only notes the time; a second within the window reloads the page.
      // Clearing the time then makes the next report a first one again. A report exactly at the
      // window's end also counts as a first.
      if (unresponsive_since_ && now - *unresponsive_since_ < unresponsive_repeat_window) {
        unresponsive_since_.reset();
        return process_failure_action::reload_page;
      }
      unresponsive_since_ = now;
      return process_failure_action::none;
    case process_failed_kind::frame_render_process_exited:  // only frames show an error page
    case process_failed_kind::utility_process_exited:       // these the runtime starts anew
    case process_failed_kind::sandbox_helper_process_exited:
    case process_failed_kind::gpu_process_exited:
    case process_failed_kind::ppapi_plugin_process_exited:
    case process_failed_kind::ppapi_broker_process_exited:
    case process_failed_kind::unknown_process_exited:
      return process_failure_action::none;
  }
  return process_failure_action::none;  // a kind newer than this list
}

// Two reports can announce one loss, a failure and an exit. With both in, the next attempt starts
// at once; with one, the caller is told to wait for the other. A view that lived for at least
// stable_after earns a fresh count of attempts.
browser_recovery::step browser_recovery::lost(std::chrono::steady_clock::time_point now) {
  if (created_at_ && now - *created_at_ >= stable_after) attempts_ = 0;
  created_at_.reset();
  // During an attempt, its own outcome, creation_failed or created, decides what follows.
  if (attempting_) return {};
  if (failed_ && exited_) return next_attempt();
  return {step::kind::wait, other_report_wait};
}

browser_recovery::step browser_recovery::browser_failed(std::chrono::steady_clock::time_point now) {
  if (failed_) return {};  // the same loss again
  failed_ = true;
  return lost(now);
}

browser_recovery::step browser_recovery::browser_exited(std::chrono::steady_clock::time_point now) {
  if (exited_) return {};
  exited_ = true;
  return lost(now);
}

// Goes ahead when the second report never came. If it did come, next_attempt has already cleared
// both flags, and the late timer gets an empty step.
browser_recovery::step browser_recovery::wait_ended() {
  if (attempting_ || (!failed_ && !exited_)) return {};
  return next_attempt();
}

// With attempts_ at 0, 1, 2 and 3 the delay is zero, first_back_off, twice and four times that, as
// long as the limit allows. Zero has its own case because the shift would be by -1. At the limit
// the step is `explain`, and the count stays there until retry_asked.
browser_recovery::step browser_recovery::next_attempt() {
  failed_ = exited_ = false;
  if (attempts_ >= attempt_limit) {
    attempting_ = false;
    return {step::kind::explain, {}};
  }
  attempting_ = true;
  const std::chrono::milliseconds delay =
      attempts_ == 0 ? std::chrono::milliseconds{0} : first_back_off * (1 << (attempts_ - 1));
  ++attempts_;
  return {step::kind::recreate, delay};
}

// Clears attempting_ only for a moment: next_attempt sets it again unless the limit is reached.
browser_recovery::step browser_recovery::creation_failed() {
  attempting_ = false;
  return next_attempt();
}

// attempts_ is kept, so a view lost again before stable_after continues the back-off: after two
// attempts the next waits twice first_back_off.
void browser_recovery::created(std::chrono::steady_clock::time_point now) {
  attempting_ = false;
  failed_ = exited_ = false;
  created_at_ = now;
}

// Starts a full new round, whose first attempt has no delay.
browser_recovery::step browser_recovery::retry_asked() {
  attempts_ = 0;
  return next_attempt();
}

}  // namespace qelto::platform::windows
