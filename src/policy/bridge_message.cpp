/*
 * Turns the text of one page call into a checked message, or an error naming the first check that
 * failed. The checks run in a fixed order: JSON, object, id, cmd, args, then the member count. The
 * id comes before the other members so that later errors still carry it.
 */
#include "src/policy/bridge_message.hpp"

#include <cmath>
#include <variant>

#include "src/json/reader.hpp"

namespace qelto::policy {

namespace {

std::optional<std::uint64_t> message_id(const json::value& id) {
  const double* number = std::get_if<double>(&id.data);
  // The range is checked before the cast below, which is undefined for a double that does not fit;
  // 7.0 passes, while 1.5 truncates to 1 and is refused.
  if (number == nullptr || *number < 0 || *number > static_cast<double>(max_message_id) ||
      std::trunc(*number) != *number) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

}  // namespace

bridge_message_read read_bridge_message(std::string_view text) {
  json::read_result parsed = json::read(text);
  if (!parsed.parsed) return {std::nullopt, std::nullopt, parsed.error};
  json::object* members = std::get_if<json::object>(&parsed.parsed->data);
  if (members == nullptr) return {std::nullopt, std::nullopt, "message-not-an-object"};

  bridge_message_read result;
  const json::value* id = json::find_member(*members, "id");
  if (id != nullptr) result.id = message_id(*id);
  // From here on result.id is set, so {"id":7,"cmd":5} returns id 7 with "invalid-cmd".
  if (!result.id) {
    result.error = "invalid-id";
    return result;
  }
  const json::value* cmd = json::find_member(*members, "cmd");
  if (cmd == nullptr || !std::holds_alternative<std::string>(cmd->data)) {
    result.error = "invalid-cmd";
    return result;
  }
  const json::value* args = json::find_member(*members, "args");
  if (args == nullptr || !std::holds_alternative<json::object>(args->data)) {
    result.error = "invalid-args";
    return result;
  }
  // Names are unique, so three members mean exactly id, cmd and args.
  if (members->size() != 3) {
    result.error = "unexpected-member";
    return result;
  }
  result.message = bridge_message{
      .id = *result.id,
      .cmd = std::get<std::string>(cmd->data),
      .args = std::get<json::object>(args->data),
  };
  return result;
}

}  // namespace qelto::policy
