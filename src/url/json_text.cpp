/*
 * Parses a JSON document into a tree of values and writes text back out as JSON string literals.
 * Parsing makes a fresh reader per call and descends recursively, with one shared position moving
 * forward through the input while finished members and items are moved into their parent. A
 * failure records its reason and unwinds as nullopt through each level, and the top level turns it
 * into a message with an offset. Writing is independent of the reader and needs only a check of
 * UTF-8 sequences.
 */
#include "src/url/json_text.hpp"

#include <cstdint>
#include <cstdlib>

namespace qelto::json {

namespace {

// Expects a scalar value no greater than 0x10FFFF; the caller has already replaced surrogates.
// Each continuation byte carries six bits, so U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes
// C3 A9.
void append_utf8(std::string& output, std::uint32_t code_point) {
  if (code_point < 0x80) {
    output.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    output.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    output.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    output.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    output.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when it is ill-formed.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return 1;
  std::size_t needed = 0;
  // These bounds apply to the second byte alone, where some lead bytes permit a narrower range
  // than 80 to BF.
  unsigned char lower = 0x80, upper = 0xBF;
  // Leads C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so they
  // all fall through to the final branch and return 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    // After E0, a second byte below A0 would be overlong; after ED, one above 9F would encode a
    // surrogate.
    lower = b0 == 0xE0 ? 0xA0 : 0x80;
    upper = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
    // U+10FFFF.
    lower = b0 == 0xF0 ? 0x90 : 0x80;
    upper = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (at + k >= text.size()) return 0;
    const auto b = static_cast<unsigned char>(text[at + k]);
    if (b < lower || b > upper) return 0;
    // From the third byte on, the full continuation range applies again.
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

// Holds the state of one parse. Any step that returns nullopt must have a reason recorded through
// fail() by itself or its caller, because document() decides between success and failure by
// whether error_ is empty.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {}

  std::optional<value> document(std::string* error) {
    std::optional<value> result = read_value(0);
    skip_white_space();
    if (result && position_ != text_.size()) fail("text after the document");
    if (!error_.empty()) {
      if (error != nullptr) *error = error_ + " at offset " + std::to_string(position_);
      return std::nullopt;
    }
    return result;
  }

 private:
  // Bounds the recursion of read_value, and so the stack use. The root is at depth 0 and a value
  // at depth 256 is still read.
  static constexpr int max_depth = 256;

  void fail(const char* why) {
    // Keeps the first reason, so a later failure such as trailing text cannot hide the original
    // cause.
    if (error_.empty()) error_ = why;
  }

  void skip_white_space() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\n' || text_[position_] == '\r')) {
      ++position_;
    }
  }

  // Moves past the word only on a full match. At the end of the input substr gives a shorter view,
  // which does not match, so callers need no bounds check.
  bool consume(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  // Reads one value and leaves position_ just after it. Containers call back here with depth + 1
  // for each child.
  std::optional<value> read_value(int depth) {
    if (depth > max_depth) {
      fail("nesting too deep");
      return std::nullopt;
    }
    skip_white_space();
    if (position_ >= text_.size()) {
      fail("unexpected end");
      return std::nullopt;
    }
    value result;
    const char c = text_[position_];
    if (c == '{') {
      result.type = value::kind::object;
      ++position_;
      skip_white_space();
      if (consume("}")) return result;
      for (;;) {
        skip_white_space();
        // A comma must be followed by another key, so {"a":1,} fails here with "expected a
        // string".
        std::optional<std::string> key = read_string();
        if (!key) return std::nullopt;
        skip_white_space();
        if (!consume(":")) {
          fail("expected ':'");
          return std::nullopt;
        }
        std::optional<value> member = read_value(depth + 1);
        if (!member) return std::nullopt;
        // Both vectors grow together, and only once the member's value has been read, so their
        // indexes stay matched. Duplicate names are all kept.
        result.member_names.push_back(std::move(*key));
        result.member_values.push_back(std::move(*member));
        skip_white_space();
        if (consume("}")) return result;
        if (!consume(",")) {
          fail("expected ',' or '}'");
          return std::nullopt;
        }
      }
    }
    if (c == '[') {
      result.type = value::kind::array;
      ++position_;
      skip_white_space();
      if (consume("]")) return result;
      for (;;) {
        std::optional<value> item = read_value(depth + 1);
        if (!item) return std::nullopt;
        result.items.push_back(std::move(*item));
        skip_white_space();
        if (consume("]")) return result;
        if (!consume(",")) {
          fail("expected ',' or ']'");
          return std::nullopt;
        }
      }
    }
    if (c == '"') {
      std::optional<std::string> text = read_string();
      if (!text) return std::nullopt;
      result.type = value::kind::string;
      result.string = std::move(*text);
      return result;
    }
    // A fresh value already has kind null, so nothing needs setting; likewise false below relies
    // on the default of its boolean field.
    if (consume("null")) return result;
    if (consume("true")) {
      result.type = value::kind::boolean;
      result.boolean = true;
      return result;
    }
    if (consume("false")) {
      result.type = value::kind::boolean;
      return result;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = position_;
      while (position_ < text_.size() &&
             std::string_view("+-.eE0123456789").find(text_[position_]) != std::string_view::npos) {
        ++position_;
      }
      // strtod needs a terminated string, which a view into the input does not provide.
      const std::string digits(text_.substr(start, position_ - start));
      char* end = nullptr;
      result.type = value::kind::number;
      result.number = std::strtod(digits.c_str(), &end);
      // The whole run must be one number: for 1-2 strtod stops at the minus sign, so the text is
      // rejected.
      if (end != digits.c_str() + digits.size()) {
        fail("bad number");
        return std::nullopt;
      }
      return result;
    }
    fail("unexpected character");
    return std::nullopt;
  }

  // Reads four hex digits of either case. On a bad digit position_ has already moved and no reason
  // is recorded; the caller handles both.
  std::optional<std::uint32_t> read_hex4() {
    if (position_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[position_++];
      unit <<= 4;
      if (h >= '0' && h <= '9') {
        unit |= static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        unit |= static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        unit |= static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return unit;
  }

  std::optional<std::string> read_string() {
    if (!consume("\"")) {
      fail("expected a string");
      return std::nullopt;
    }
    std::string result;
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return result;
      // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which
      // would reject non-ASCII text.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character in a string");
        return std::nullopt;
      }
      if (c != '\\') {
        result.push_back(c);
        continue;
      }
      if (position_ >= text_.size()) break;
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
          result.push_back('"');
          break;
        case '\\':
          result.push_back('\\');
          break;
        case '/':
          result.push_back('/');
          break;
        case 'b':
          result.push_back('\b');
          break;
        case 'f':
          result.push_back('\f');
          break;
        case 'n':
          result.push_back('\n');
          break;
        case 'r':
          result.push_back('\r');
          break;
        case 't':
          result.push_back('\t');
          break;
        case 'u': {
          std::optional<std::uint32_t> unit = read_hex4();
          if (!unit) {
            fail("bad \\u escape");
            return std::nullopt;
          }
          std::uint32_t code_point = *unit;
          if (code_point >= 0xD800 && code_point <= 0xDBFF && text_.substr(position_, 2) == "\\u") {
            const std::size_t saved = position_;
            position_ += 2;
            std::optional<std::uint32_t> low = read_hex4();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              // Joins ten bits from each half: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
              // 0x1F600.
              code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              position_ = saved;
            }
          }
          // A lone surrogate becomes U+FFFD, as a JavaScript string does on its way to a
          // scalar value string.
          if (code_point >= 0xD800 && code_point <= 0xDFFF) code_point = 0xFFFD;
          append_utf8(result, code_point);
          break;
        }
        default:
          fail("bad escape");
          return std::nullopt;
      }
    }
    fail("unterminated string");
    return std::nullopt;
  }

  std::string_view text_;
  // Never exceeds text_.size(), which the substr calls depend on, since they throw beyond the end.
  std::size_t position_ = 0;
  std::string error_;
};

}  // namespace

// Searches in document order, so the first of duplicate names wins. The pointer refers into
// member_values and is valid only while that vector is unchanged.
const value* value::find(std::string_view key) const {
  for (std::size_t i = 0; i < member_names.size(); ++i) {
    if (member_names[i] == key) return &member_values[i];
  }
  return nullptr;
}

std::optional<value> parse(std::string_view text, std::string* error) {
  return reader(text).document(error);
}

void append_string(std::string& output, std::string_view text) {
  output.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, i);
      if (length == 0) {
        // Only one byte is skipped, so a truncated sequence E2 82 yields two replacements and
        // reading resumes at the next possible lead byte.
        output.append("\\ufffd");
        ++i;
      } else {
        output.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        output.append("\\\"");
        break;
      case '\\':
        output.append("\\\\");
        break;
      case '\n':
        output.append("\\n");
        break;
      case '\r':
        output.append("\\r");
        break;
      case '\t':
        output.append("\\t");
        break;
      case '\b':
        output.append("\\b");
        break;
      case '\f':
        output.append("\\f");
        break;
      default:
        // DEL is escaped along with the remaining control characters, though JSON does not require
        // it.
        if (c < 0x20 || c == 0x7F) {
          static constexpr char hex[] = "0123456789abcdef";
          const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
          output.append(escaped, 6);
        } else {
          output.push_back(static_cast<char>(c));
        }
    }
  }
  output.push_back('"');
}

}  // namespace qelto::json
