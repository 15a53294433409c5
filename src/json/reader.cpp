#include "src/json/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "src/text/ascii.hpp"
#include "src/text/utf8.hpp"

namespace qelto::json {

namespace {

// A recursive-descent reader of RFC 8259's grammar. `error` holds the first fault's name.
class reader {
 public:
  reader(std::string_view text, read_options options) : text_(text), options_(options) {}

  read_result run() {
    skip_white_space();
    std::optional<value> parsed = read_value(0);
    if (parsed) {
      skip_white_space();
      if (position_ != text_.size()) return fail("trailing-characters");
    }
    if (!parsed) return {std::nullopt, error_, position_};
    return {std::move(parsed), {}, 0};
  }

 private:
  read_result fail(std::string_view name) {
    error_ = name;
    return {std::nullopt, error_, position_};
  }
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
    if (text_.substr(position_, literal.size()) != literal) return false;
    position_ += literal.size();
    return true;
  }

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
        return read_number();
    }
  }

  std::optional<value> read_object(std::size_t depth) {
    if (depth > max_depth) return fault("too-deep");
    ++position_;  // "{"
    object members;
    skip_white_space();
    if (!at_end() && peek() == '}') {
      ++position_;
      return value{std::move(members)};
    }
    while (true) {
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
    if (text_.size() - position_ < 4) return fault("invalid-escape");
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      const int digit = text::hex_digit_value(c);
      if (digit < 0) return fault("invalid-escape");
      unit = (unit << 4) | static_cast<std::uint32_t>(digit);
    }
    return unit;
  }

  // The code point that the escape just read (`unit`) begins: itself, or with the low surrogate
  // escape that follows it, a supplementary code point. A lone surrogate is refused or replaced
  // as the options say.
  std::optional<char32_t> surrogate_pair_or(std::uint32_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (!high && !low) return static_cast<char32_t>(unit);
    const bool replace = options_.lone_surrogates == lone_surrogate_escapes::replace;
    if (high) {
      const std::size_t after_high = position_;
      if (consume_literal("\\u")) {
        const std::optional<std::uint32_t> second = read_hex4();
        if (second && *second >= 0xDC00 && *second <= 0xDFFF) {
          return static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (*second - 0xDC00));
        }
        if (!replace) {
          if (!second) return std::nullopt;
          return fault("lone-surrogate");
        }
        // The escape after it is read again on its own.
        position_ = after_high;
        if (!second) error_ = {};
      }
    }
    if (!replace) return fault("lone-surrogate");
    return U'\uFFFD';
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
        const std::size_t length = text::well_formed_length(text_.substr(position_));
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
          const std::optional<char32_t> code_point = surrogate_pair_or(*unit);
          if (!code_point) return std::nullopt;
          text::append_utf8(out, *code_point);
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
    if (peek() == '0') {
      ++position_;
    } else if (digits() == 0) {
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
    const auto [end, status] = std::from_chars(first, last, number);
    if (status != std::errc{} || end != last || !std::isfinite(number)) {
      return fault("number-out-of-range");
    }
    return value{number};
  }

  std::string_view text_;
  read_options options_;
  std::size_t position_ = 0;
  std::string_view error_;
};

}  // namespace

read_result read(std::string_view text, read_options options) {
  if (text.size() > max_text_bytes) return {std::nullopt, "text-too-long", 0};
  return reader(text, options).run();
}

}  // namespace qelto::json
