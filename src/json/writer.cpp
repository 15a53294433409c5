#include "src/json/writer.hpp"

#include <charconv>
#include <cstddef>
#include <variant>

#include "src/text/utf8.hpp"

namespace qelto::json {

namespace {

// The two-character escape of a control character, or 0 when it has none.
char short_escape(unsigned char c) {
  switch (c) {
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text, control_escapes controls) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 && controls == control_escapes::short_forms && short_escape(c) != 0) {
      out += '\\';
      out += short_escape(c);
    } else if (c < 0x20 || (c == 0x7F && controls == control_escapes::short_forms)) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (c >= 0x80) {
      const std::size_t length = text::well_formed_length(text);
      if (length == 0) {
        out += "\\ufffd";
        text.remove_prefix(1);
        continue;
      }
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    } else {
      out += static_cast<char>(c);
    }
    text.remove_prefix(1);
  }
  out += '"';
}

void append_value(std::string& out, const value& v) {
  struct visitor {
    std::string& out;
    void operator()(std::nullptr_t) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(double number) const {
      char buffer[32];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
      out.append(buffer, result.ptr);
    }
    void operator()(const std::string& text) const { append_string(out, text); }
    void operator()(const array& elements) const {
      out += '[';
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i != 0) out += ',';
        append_value(out, elements[i]);
      }
      out += ']';
    }
    void operator()(const object& members) const {
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i != 0) out += ',';
        append_string(out, members[i].name);
        out += ':';
        append_value(out, members[i].content);
      }
      out += '}';
    }
  };
  std::visit(visitor{out}, v.data);
}

std::string write(const value& v) {
  std::string out;
  append_value(out, v);
  return out;
}

}  // namespace qelto::json
