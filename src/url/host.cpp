#include "src/url/host.hpp"

#include <optional>
#include <utility>

#include "src/text/ascii.hpp"
#include "src/text/percent_decode.hpp"
#include "src/text/utf8.hpp"
#include "src/url/domain_to_ascii.hpp"
#include "src/url/percent_encode.hpp"

namespace qelto::url {

namespace {

using text::hex_digit_value;
using text::is_ascii_digit;

// URL Standard, "IPv4 number parser": the value (saturated above 2^32, which no caller accepts)
// and whether it was written in a non-decimal form, or nullopt for failure.
struct ipv4_number {
  std::uint64_t value;
  bool validation_error;
};

std::optional<ipv4_number> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2. Let validationError be false. 3. Let R be 10.
  bool validation_error = false;
  int radix = 10;
  // 4. If input contains at least two code points and the first two code points are either
  //    "0X" or "0x", then: set validationError to true, remove the first two code points from
  //    input, and set R to 16.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // 5. Otherwise, if input contains at least two code points and the first code point is
    //    U+0030 (0), then: set validationError to true, remove the first code point from
    //    input, and set R to 8.
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  if (input.empty()) return ipv4_number{0, true};
  // 7. If input contains a code point that is not a radix-R digit, then return failure.
  // 8. Let output be the mathematical integer value that is represented by input in radix-R
  //    notation, using ASCII hex digits for digits with values 0 through 15.
  constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
  std::uint64_t output = 0;
  for (const char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    output = output * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (output > saturated) output = saturated;
  }
  // 9. Return (output, validationError).
  return ipv4_number{output, validation_error};
}

// URL Standard, "opaque-host parser". Writes the host into `storage`.
std::optional<failure> parse_opaque_host(std::string_view input, std::string& storage) {
  // 1. If input contains a forbidden host code point, host-invalid-code-point validation
  //    error, return failure.
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return failure{"host-invalid-code-point"};
    }
  }
  // 2-3. (Validation errors only: code points that are not URL code points, "%" not followed
  //      by two ASCII hex digits.)
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
  //    percent-encode set.
  storage.clear();
  append_utf8_percent_encoded(storage, input, c0_control_percent_encode_set);
  return std::nullopt;
}

void append_decimal(std::string& output, std::uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) output.push_back(digits[--count]);
}

// URL Standard, "IPv4 serializer".
void append_serialized_ipv4(std::uint32_t address, std::string& output) {
  // 1. Let output be the empty string. 2. Let n be the value of address.
  // 3. For each i in the range 1 to 4, inclusive: prepend n % 256, serialized, to output; if
  //    i is not 4, prepend U+002E (.) to output; set n to floor(n / 256).
  // Written front to back here.
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_decimal(output, (address >> shift) & 0xFF);
    if (shift != 0) output.push_back('.');
  }
}

// URL Standard, "IPv6 serializer".
void append_serialized_ipv6(const std::array<std::uint16_t, 8>& address, std::string& output) {
  // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
  //    address's IPv6 pieces that are 0. 3. If there is no sequence of address's IPv6 pieces
  //    that are 0 that is longer than 1, then set compress to null.
  int compress = -1;
  int longest = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  // 4. Let ignore0 be false.
  bool ignore0 = false;
  // 5. For each pieceIndex in the range 0 to 7, inclusive:
  for (int piece_index = 0; piece_index < 8; ++piece_index) {
    // 5.1. If ignore0 is true and address[pieceIndex] is 0, then continue.
    if (ignore0 && address[piece_index] == 0) continue;
    // 5.2. Otherwise, if ignore0 is true, set ignore0 to false.
    ignore0 = false;
    // 5.3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and
    //      U+003A (:) otherwise; append separator to output; set ignore0 to true; continue.
    if (compress == piece_index) {
      output.append(piece_index == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    // 5.4. Append address[pieceIndex], represented as the shortest possible lowercase
    //      hexadecimal number, to output.
    const std::uint16_t piece = address[piece_index];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (piece >> shift) & 0xF;
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      output.push_back("0123456789abcdef"[digit]);
    }
    // 5.5. If pieceIndex is not 7, then append U+003A (:) to output.
    if (piece_index != 7) output.push_back(':');
  }
}

}  // namespace

// URL Standard, "ends in a number checker".
bool ends_in_a_number(std::string_view input) {
  // OPTIMIZATION: a last part that is a number ends in an ASCII hex digit or an "x" ("0x");
  // most domains end in another letter.
  const std::size_t last_index =
      input.size() >= 2 && input.back() == '.' ? input.size() - 2 : input.size() - 1;
  if (input.empty() || (hex_digit_value(input[last_index]) < 0 && input[last_index] != 'x' &&
                        input[last_index] != 'X')) {
    return false;
  }
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string, then: if parts's size is 1, return false;
  //    remove the last item from parts.
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  // 3. Let last be the last item in parts.
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  // 6. Return false.
  return parse_ipv4_number(last).has_value();
}

// URL Standard, "IPv4 parser".
std::variant<ipv4_address, failure> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  std::array<std::string_view, 4> parts;
  std::size_t part_count = 0;
  // 2. If the last item in parts is the empty string: IPv4-empty-part validation error; if
  //    parts's size is greater than 1, then remove the last item from parts.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  for (std::size_t start = 0;;) {
    const std::size_t dot = input.find('.', start);
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return
    //    failure.
    if (part_count == 4) return failure{"IPv4-too-many-parts"};
    parts[part_count++] = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 4. Let numbers be an empty list.
  std::array<std::uint64_t, 4> numbers{};
  // 5. For each part of parts: let result be the result of parsing part; if result is failure,
  //    IPv4-non-numeric-part validation error, return failure; (result[1] true is an
  //    IPv4-non-decimal-part validation error); append result[0] to numbers.
  for (std::size_t i = 0; i < part_count; ++i) {
    const std::optional<ipv4_number> result = parse_ipv4_number(parts[i]);
    if (!result) return failure{"IPv4-non-numeric-part"};
    numbers[i] = result->value;
  }
  // 6. (Any item in numbers greater than 255 is an IPv4-out-of-range-part validation error.)
  // 7. If any but the last item in numbers is greater than 255, then return failure.
  for (std::size_t i = 0; i + 1 < part_count; ++i) {
    if (numbers[i] > 255) return failure{"IPv4-out-of-range-part"};
  }
  // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then
  //    return failure.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - part_count));
  if (numbers[part_count - 1] >= limit) return failure{"IPv4-out-of-range-part"};
  // 9. Let ipv4 be the last item in numbers. 10. Remove the last item from numbers.
  std::uint64_t ipv4 = numbers[part_count - 1];
  // 11-12. For each n of numbers, increment ipv4 by n × 256^(3 − counter).
  for (std::size_t counter = 0; counter + 1 < part_count; ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  // 13. Return ipv4.
  return ipv4_address{static_cast<std::uint32_t>(ipv4)};
}

// URL Standard, "IPv6 parser". "c" is input[pointer], or EOF past its end.
std::variant<ipv6_address, failure> parse_ipv6(std::string_view input) {
  // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
  ipv6_address address{};
  // 2. Let pieceIndex be 0. 3. Let compress be null. 4. Let pointer be a pointer for input.
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  const auto at_eof = [&] { return pointer >= input.size(); };
  const auto c = [&] { return at_eof() ? '\0' : input[pointer]; };
  // 5. If c is U+003A (:), then:
  if (!at_eof() && c() == ':') {
    // 5.1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
    //      error, return failure.
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') {
      return failure{"IPv6-invalid-compression"};
    }
    // 5.2. Increase pointer by 2. 5.3. Increase pieceIndex by 1 and then set compress to
    //      pieceIndex.
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (!at_eof()) {
    // 6.1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
    if (piece_index == 8) return failure{"IPv6-too-many-pieces"};
    // 6.2. If c is U+003A (:), then: if compress is non-null, IPv6-multiple-compression
    //      validation error, return failure; increase pointer and pieceIndex by 1, set
    //      compress to pieceIndex, and then continue.
    if (c() == ':') {
      if (compress != -1) return failure{"IPv6-multiple-compression"};
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3. Let value and length be 0.
    unsigned value = 0;
    std::size_t length = 0;
    // 6.4. While length is less than 4 and c is an ASCII hex digit, set value to value × 0x10
    //      + c interpreted as hexadecimal number, and increase pointer and length by 1.
    while (length < 4 && !at_eof() && hex_digit_value(c()) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(c()));
      ++pointer;
      ++length;
    }
    // 6.5. If c is U+002E (.), then:
    if (!at_eof() && c() == '.') {
      // 6.5.1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return
      //        failure.
      if (length == 0) return failure{"IPv4-in-IPv6-invalid-code-point"};
      // 6.5.2. Decrease pointer by length.
      pointer -= length;
      // 6.5.3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation
      //        error, return failure.
      if (piece_index > 6) return failure{"IPv4-in-IPv6-too-many-pieces"};
      // 6.5.4. Let numbersSeen be 0.
      int numbers_seen = 0;
      // 6.5.5. While c is not the EOF code point:
      while (!at_eof()) {
        // 6.5.5.1. Let ipv4Piece be null.
        int ipv4_piece = -1;
        // 6.5.5.2. If numbersSeen is greater than 0, then: if c is a U+002E (.) and
        //          numbersSeen is less than 4, then increase pointer by 1; otherwise,
        //          IPv4-in-IPv6-invalid-code-point validation error, return failure.
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return failure{"IPv4-in-IPv6-invalid-code-point"};
          }
        }
        // 6.5.5.3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation
        //          error, return failure.
        if (at_eof() || !is_ascii_digit(c())) return failure{"IPv4-in-IPv6-invalid-code-point"};
        // 6.5.5.4. While c is an ASCII digit:
        while (!at_eof() && is_ascii_digit(c())) {
          // 6.5.5.4.1. Let number be c interpreted as decimal number.
          const int number = c() - '0';
          // 6.5.5.4.2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise, if
          //            ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error,
          //            return failure. Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return failure{"IPv4-in-IPv6-invalid-code-point"};
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          // 6.5.5.4.3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part
          //            validation error, return failure.
          if (ipv4_piece > 255) return failure{"IPv4-in-IPv6-out-of-range-part"};
          // 6.5.5.4.4. Increase pointer by 1.
          ++pointer;
        }
        // 6.5.5.5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
        address.pieces[piece_index] =
            static_cast<std::uint16_t>(address.pieces[piece_index] * 0x100 + ipv4_piece);
        // 6.5.5.6. Increase numbersSeen by 1.
        ++numbers_seen;
        // 6.5.5.7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6.5.6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return
      //        failure.
      if (numbers_seen != 4) return failure{"IPv4-in-IPv6-too-few-parts"};
      // 6.5.7. Break.
      break;
    }
    if (!at_eof() && c() == ':') {
      // 6.6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point,
      //      IPv6-invalid-code-point validation error, return failure.
      ++pointer;
      if (at_eof()) return failure{"IPv6-invalid-code-point"};
    } else if (!at_eof()) {
      // 6.7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation
      //      error, return failure.
      return failure{"IPv6-invalid-code-point"};
    }
    // 6.8. Set address[pieceIndex] to value. 6.9. Increase pieceIndex by 1.
    address.pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // 7. If compress is non-null, then: let swaps be pieceIndex − compress; set pieceIndex to
    //    7; while pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex]
    //    with address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address.pieces[piece_index], address.pieces[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces
    //    validation error, return failure.
    return failure{"IPv6-too-few-pieces"};
  }
  // 9. Return address.
  return address;
}

// URL Standard, "host parser".
host_or_failure parse_host(std::string_view input, bool is_opaque, std::string& storage,
                           std::string& scratch) {
  // 1. If input starts with U+005B ([), then: if input does not end with U+005D (]),
  //    IPv6-unclosed validation error, return failure; return the result of IPv6 parsing input
  //    with its leading U+005B ([) and trailing U+005D (]) removed.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return failure{"IPv6-unclosed"};
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (auto* fault = std::get_if<failure>(&address)) return *fault;
    return std::get<ipv6_address>(address);
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) {
    if (auto fault = parse_opaque_host(input, storage)) return *fault;
    return opaque_host{storage};
  }
  // 3. Assert: input is not the empty string.
  // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  //    input.
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    scratch.clear();
    text::append_percent_decoded(scratch, input);
    domain = scratch;
  }
  if (!is_ascii(domain)) {
    if (domain.data() != scratch.data()) scratch.assign(domain);
    text::replace_invalid_utf8(scratch);
    domain = scratch;
  }
  // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
  // 6. If asciiDomain is failure, then return failure.
  if (auto fault = domain_to_ascii(domain, false, storage)) return *fault;
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(storage)) {
    auto address = parse_ipv4(storage);
    if (auto* fault = std::get_if<failure>(&address)) return *fault;
    return std::get<ipv4_address>(address);
  }
  // 8. Return asciiDomain.
  return domain_name{storage};
}

// URL Standard, "host serializer".
void append_serialized_host(const host& host_value, std::string& output) {
  if (const auto* ipv4 = std::get_if<ipv4_address>(&host_value)) {
    // 1. If host is an IPv4 address, return the result of running the IPv4 serializer on host.
    append_serialized_ipv4(ipv4->value, output);
  } else if (const auto* ipv6 = std::get_if<ipv6_address>(&host_value)) {
    // 2. Otherwise, if host is an IPv6 address, return U+005B ([), followed by the result of
    //    running the IPv6 serializer on host, followed by U+005D (]).
    output.push_back('[');
    append_serialized_ipv6(ipv6->pieces, output);
    output.push_back(']');
  } else if (const auto* domain = std::get_if<domain_name>(&host_value)) {
    // 3. Otherwise, host is a domain, opaque host, or empty host, return host.
    output.append(domain->ascii);
  } else if (const auto* opaque = std::get_if<opaque_host>(&host_value)) {
    output.append(opaque->text);
  }
}

}  // namespace qelto::url
