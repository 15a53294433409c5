/*
 * Turns JSON text into a tree of values and back. Reading is one forward pass by recursive descent
 * over a shared position: each step starts on the first character of its item and leaves the
 * position just past it, and at the first fault an empty optional travels up to the top. Writing
 * walks the tree and appends to one string passed down by reference. Both directions use the same
 * UTF-8 check, but the reader refuses bad bytes while the writer replaces them.
 */
#include "src/policy/json_value.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace qelto::policy::json {

// Linear search in document order. The result points into `members`, so it holds only until that
// vector changes or goes away.
const value* find_member(const object& members, std::string_view name) {
  for (const member& candidate : members) {
    if (candidate.name == name) return &candidate.content;
  }
  return nullptr;
}

namespace {

// Length of the well-formed UTF-8 sequence at the front of `text` (RFC 3629: no overlongs, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](std::size_t i) {
    // The bounds test comes first, so a sequence cut off by the end of the text counts as
    // malformed instead of being read past.
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // Leads 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final 0, as
  // do stray continuation bytes and anything above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Splits the code point into six-bit groups below a lead byte: U+20AC gives E2 82 AC. It checks
// nothing itself; read_string passes it no surrogates and nothing above U+10FFFF.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// A recursive-descent reader of RFC 8259's grammar. `error` holds the first fault's name.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {}

  read_result run() {
    skip_white_space();
    std::optional<value> parsed = read_value(0);
    if (parsed) {
      skip_white_space();
      if (position_ != text_.size()) return fail("trailing-characters");
    }
    if (!parsed) return {std::nullopt, error_};
    return {std::move(parsed), {}};
  }

 private:
  read_result fail(std::string_view name) {
    error_ = name;
    return {std::nullopt, error_};
  }
  // Returns nullopt so that a reading step can report and leave in one statement. The first name
  // is kept, because it is the one that tells where reading stopped.
  std::nullopt_t fault(std::string_view name) {
    if (error_.empty()) error_ = name;
    return std::nullopt;
  }

  [[nodiscard]] bool at_end() const { return position_ >= text_.size(); }
  [[nodiscard]] char peek() const { return text_[position_]; }

  void skip_white_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++position_;
    }
  }

  bool consume_literal(std::string_view literal) {
    // substr cuts the length at the end of the text, so a short rest merely compares unequal. What
    // follows the literal is left to the caller: "truex" matches here and then fails as trailing
    // characters.
    if (text_.substr(position_, literal.size()) != literal) return false;
    position_ += literal.size();
    return true;
  }

  // `depth` counts the arrays and objects already open around this value. No white space is
  // skipped here, so callers must do that first.
  std::optional<value> read_value(std::size_t depth) {
    if (at_end()) return fault("unexpected-end");
    switch (peek()) {
      case '{':
        return read_object(depth + 1);
      case '[':
        return read_array(depth + 1);
      case '"': {
        std::optional<std::string> text = read_string();
        if (!text) return std::nullopt;
        return value{std::move(*text)};
      }
      case 't':
        if (consume_literal("true")) return value{true};
        return fault("invalid-literal");
      case 'f':
        if (consume_literal("false")) return value{false};
        return fault("invalid-literal");
      case 'n':
        if (consume_literal("null")) return value{nullptr};
        return fault("invalid-literal");
      default:
        // Whatever starts no other kind is tried as a number, so a stray character such as the "]"
        // in "[1,]" is reported there.
        return read_number();
    }
  }

  std::optional<value> read_object(std::size_t depth) {
    // Tested before going deeper, which bounds the recursion: the outermost container has depth 1,
    // so 64 levels pass and the 65th is refused.
    if (depth > max_depth) return fault("too-deep");
    ++position_;  // "{"
    object members;
    skip_white_space();
    if (!at_end() && peek() == '}') {
      ++position_;
      return value{std::move(members)};
    }
    while (true) {
      // After a comma a name is required again, so {"a":1,} fails as expected-member-name. That is
      // why the empty object is handled before the loop.
      skip_white_space();
      if (at_end() || peek() != '"') return fault("expected-member-name");
      std::optional<std::string> name = read_string();
      if (!name) return std::nullopt;
      if (find_member(members, *name) != nullptr) return fault("duplicate-member-name");
      skip_white_space();
      if (at_end() || peek() != ':') return fault("expected-colon");
      ++position_;
      skip_white_space();
      std::optional<value> member_value = read_value(depth);
      if (!member_value) return std::nullopt;
      members.push_back(member{std::move(*name), std::move(*member_value)});
      skip_white_space();
      if (at_end()) return fault("unexpected-end");
      if (peek() == ',') {
        ++position_;
        continue;
      }
      if (peek() == '}') {
        ++position_;
        return value{std::move(members)};
      }
      return fault("expected-comma-or-end");
    }
  }

  std::optional<value> read_array(std::size_t depth) {
    if (depth > max_depth) return fault("too-deep");
    ++position_;  // "["
    array elements;
    skip_white_space();
    if (!at_end() && peek() == ']') {
      ++position_;
      return value{std::move(elements)};
    }
    while (true) {
      skip_white_space();
      std::optional<value> element = read_value(depth);
      if (!element) return std::nullopt;
      elements.push_back(std::move(*element));
      skip_white_space();
      if (at_end()) return fault("unexpected-end");
      if (peek() == ',') {
        ++position_;
        continue;
      }
      if (peek() == ']') {
        ++position_;
        return value{std::move(elements)};
      }
      return fault("expected-comma-or-end");
    }
  }

  std::optional<std::uint32_t> read_hex4() {
    // The position never passes the end of the text, so this subtraction cannot wrap.
    if (text_.size() - position_ < 4) return fault("invalid-escape");
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      // Each digit moves the earlier ones up four bits: "20ac" runs through 0x2, 0x20, 0x20a and
      // 0x20ac.
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fault("invalid-escape");
      }
    }
    return unit;
  }

  std::optional<std::string> read_string() {
    ++position_;  // opening quote
    std::string out;
    while (true) {
      if (at_end()) return fault("unterminated-string");
      const char c = peek();
      if (c == '"') {
        ++position_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) return fault("control-character-in-string");
      if (c != '\\') {
        const std::size_t length = utf8_sequence_length(text_.substr(position_));
        if (length == 0) return fault("invalid-utf8");
        out.append(text_.substr(position_, length));
        position_ += length;
        continue;
      }
      ++position_;
      if (at_end()) return fault("unterminated-string");
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const std::optional<std::uint32_t> unit = read_hex4();
          if (!unit) return std::nullopt;
          std::uint32_t code_point = *unit;
          // A low half cannot come first, and a high half must be followed at once by a second
          // escape that holds a low half.
          if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fault("lone-surrogate");
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (!consume_literal("\\u")) return fault("lone-surrogate");
            const std::optional<std::uint32_t> low = read_hex4();
            if (!low) return std::nullopt;
            if (*low < 0xDC00 || *low > 0xDFFF) return fault("lone-surrogate");
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, code_point);
          break;
        }
        default:
          return fault("invalid-escape");
      }
    }
  }

  // number = [ "-" ] int [ frac ] [ exp ]; int = "0" / digit1-9 *DIGIT
  std::optional<value> read_number() {
    const std::size_t start = position_;
    const auto digits = [&] {
      const std::size_t first = position_;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++position_;
      return position_ - first;
    };
    if (!at_end() && peek() == '-') ++position_;
    if (at_end()) return fault("invalid-number");
    // A leading zero ends the integer part, so "01" is read as 0 and the 1 is left for the caller
    // to refuse.
    if (peek() == '0') {
      ++position_;
    } else if (digits() == 0) {
      // If not even a minus sign was taken, this was no number at all: "x" is an unexpected
      // character, "-x" an invalid number.
      return fault(position_ == start ? "unexpected-character" : "invalid-number");
    }
    if (!at_end() && peek() == '.') {
      ++position_;
      if (digits() == 0) return fault("invalid-number");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++position_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
      if (digits() == 0) return fault("invalid-number");
    }
    double number = 0;
    const char* first = text_.data() + start;
    const char* last = text_.data() + position_;
    // The scan above has already enforced JSON's grammar, so from_chars only converts. A number
    // too large for a double, such as 1e999, is refused here.
    const auto [end, status] = std::from_chars(first, last, number);
    if (status != std::errc{} || end != last || !std::isfinite(number)) {
      return fault("number-out-of-range");
    }
    return value{number};
  }

  std::string_view text_;
  std::size_t position_ = 0;
  // Views string literals, so a copy in the result stays valid after the reader is gone. Empty
  // until something fails.
  std::string_view error_;
};

}  // namespace

read_result read(std::string_view text) {
  // Checked before any parsing; a text of exactly 1048576 bytes still passes.
  if (text.size() > max_text_bytes) return {std::nullopt, "text-too-long"};
  return reader(text).run();
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text);
      if (length == 0) {
        // One bad byte is replaced and skipped, then checking resumes at the next byte, so valid
        // text after it survives.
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
  // Arrays and objects call append_value again for their contents, so the recursion goes as deep
  // as the value is nested.
  struct visitor {
    std::string& out;
    void operator()(std::nullptr_t) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(double number) const {
      char buffer[32];
      // Without a precision, to_chars needs at most 24 characters for a double, so the buffer
      // suffices and the status is not tested. 1.0 is written as 1.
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

}  // namespace qelto::policy::json
