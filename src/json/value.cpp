#include "src/json/value.hpp"

namespace qelto::json {

const value* find_member(const object& members, std::string_view name) {
  for (const member& candidate : members) {
    if (candidate.name == name) return &candidate.content;
  }
  return nullptr;
}

const std::string& value::as_string() const {
  static const std::string empty;
  const std::string* text = get_if<std::string>();
  return text != nullptr ? *text : empty;
}

const array& value::as_array() const {
  static const array empty;
  const array* elements = get_if<array>();
  return elements != nullptr ? *elements : empty;
}

const value* value::find(std::string_view name) const {
  const object* members = get_if<object>();
  return members != nullptr ? find_member(*members, name) : nullptr;
}

}  // namespace qelto::json
