/*
 * Turns one call text into one answer: the message is read first, then its grant is checked, and a
 * failing step puts its reason into the answer and returns early. The answer starts out as a
 * refusal.
 */
#include "src/policy/page_bridge.hpp"

#include <string>
#include <variant>

#include "src/json/writer.hpp"
#include "src/policy/bridge_message.hpp"
#include "src/policy/grant_check.hpp"

namespace qelto::policy {

std::string bridge_answer::to_json() const {
  std::string out = "{\"id\":";
  out += id ? std::to_string(*id) : "null";
  if (ok) {
    out += ",\"ok\":true,\"value\":";
    // Appended raw because `value` already holds JSON text; `error` is plain text and has to be
    // quoted and escaped.
    out += value;
  } else {
    out += ",\"ok\":false,\"error\":";
    json::append_string(out, error);
  }
  out += '}';
  return out;
}

bridge_answer answer_bridge_call(std::string_view call_text, std::string_view page_address,
                                 std::string_view window_label, std::string_view webview_label,
                                 std::span<const config::grant> grants,
                                 application_handle& /*app*/) {
  const bridge_message_read read = read_bridge_message(call_text);
  bridge_answer answer;
  // Copied before the malformed check, so a refusal still carries the id when one was read and the
  // page can match it.
  answer.id = read.id;
  if (!read.message) {
    answer.error = std::string(malformed_call_text) + ": " + std::string(read.error);
    return answer;
  }
  const bridge_message& call = *read.message;
  const grant_decision decision =
      check_grant(call.cmd, page_origin_of(page_address), window_label, webview_label, grants);
  if (const auto* refusal = std::get_if<call_refusal>(&decision)) {
    answer.error = refusal->text;
    return answer;
  }
  // The shell runs no command of any service, so even a granted one finds no handler.
  answer.error = "Command " + call.cmd + " not found";
  return answer;
}

}  // namespace qelto::policy
