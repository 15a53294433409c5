#include "src/url/basic_url_parser.hpp"

#include <array>
#include <cstdint>

#include "src/text/ascii.hpp"
#include "src/url/byte_scan.hpp"
#include "src/url/host.hpp"
#include "src/url/percent_encode.hpp"
#include "src/url/url_builder.hpp"

namespace qelto::url {

namespace {

// The states of the basic URL parser, in the Standard's order.
enum class state : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// "c" at the end of the input.
constexpr int eof_code_point = -1;

using byte_table = std::array<bool, 256>;

constexpr byte_table make_byte_table(std::string_view bytes) {
  byte_table table{};
  for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr byte_table make_scheme_code_point_table() {
  byte_table table = make_byte_table("+-.");
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 0x20] = true;
  return table;
}

// OPTIMIZATION: the states that append run after run of input look ahead for the next code point
// that one of their steps names (stopping early at U+005C (\) in a non-special URL only ends a
// run sooner).
constexpr byte_table scheme_code_points = make_scheme_code_point_table();

std::size_t find_authority_stop(std::string_view input, std::size_t from) {
  return find_first_of_bytes<'@', '/', '?', '#', '\\'>(input, from);
}
// Inside brackets a ":" is part of the host and a "[" changes nothing, so only "]" and the code
// points that end the host stop the scan; outside them "]" changes nothing.
std::size_t find_host_stop(std::string_view input, std::size_t from, bool inside_brackets) {
  if (inside_brackets) return find_first_of_bytes<']', '/', '?', '#', '\\'>(input, from);
  return find_first_of_bytes<':', '/', '?', '#', '\\', '['>(input, from);
}
std::size_t find_path_stop(std::string_view input, std::size_t from) {
  return find_first_of_bytes<'/', '?', '#', '\\'>(input, from);
}
std::size_t find_opaque_path_stop(std::string_view input, std::size_t from) {
  return find_first_of_bytes<'?', '#', ' '>(input, from);
}

// Code points here are bytes or EOF (-1), which is no ASCII byte.
constexpr bool is_ascii_alpha(int c) {
  return c != eof_code_point && text::is_ascii_alpha(static_cast<char>(c));
}
constexpr bool is_ascii_digit(int c) {
  return c != eof_code_point && text::is_ascii_digit(static_cast<char>(c));
}
using text::ascii_lowercase;

// URL Standard, "special scheme" and its "default port" (-1: null, as for "file").
struct special_scheme {
  std::string_view name;
  std::int32_t default_port;
};
constexpr special_scheme special_schemes[] = {
    {"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

const special_scheme* find_special_scheme(std::string_view scheme) {
  // OPTIMIZATION: only schemes of two to five letters starting with f, h or w can be special.
  if (scheme.size() < 2 || scheme.size() > 5) return nullptr;
  const char first = scheme[0];
  if (first != 'f' && first != 'h' && first != 'w') return nullptr;
  for (const auto& entry : special_schemes) {
    if (entry.name == scheme) return &entry;
  }
  return nullptr;
}

// URL Standard, "Windows drive letter": two code points, an ASCII alpha followed by U+003A (:)
// or U+007C (|). A "normalized Windows drive letter" has U+003A (:) second.
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// URL Standard, "starts with a Windows drive letter".
bool starts_with_windows_drive_letter(std::string_view text) {
  // 1. Its length is greater than or equal to 2. 2. Its first two code points are a Windows
  //    drive letter. 3. Its length is 2 or its third code point is U+002F (/), U+005C (\),
  //    U+003F (?), or U+0023 (#).
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The first segment of a non-opaque path kept as "/a/b": "a".
std::string_view first_path_segment(const url_record& url) {
  const std::string_view path = url.path;
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// URL Standard, "shorten a url's path".
void shorten_path(url_record& url) {
  // 1. Assert: url does not have an opaque path. 2. Let path be url's path.
  // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
  //    letter, then return.
  if (url.scheme == "file" && url.path_segment_count == 1 &&
      is_normalized_windows_drive_letter(first_path_segment(url))) {
    return;
  }
  // 4. Remove path's last item, if any.
  if (url.path_segment_count == 0) return;
  url.path.resize(url.path.rfind('/'));
  --url.path_segment_count;
}

void append_path_segment(url_record& url, std::string_view segment) {
  url.path.push_back('/');
  url.path.append(segment);
  ++url.path_segment_count;
}

// URL Standard, "single-dot URL path segment": "." or an ASCII case-insensitive match for "%2e".
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || (segment.size() == 3 && segment[0] == '%' && segment[1] == '2' &&
                            (segment[2] == 'e' || segment[2] == 'E'));
}

// URL Standard, "double-dot URL path segment": ".." or an ASCII case-insensitive match for
// ".%2e", "%2e.", or "%2e%2e".
bool is_double_dot_segment(std::string_view segment) {
  if (segment == "..") return true;
  const auto is_encoded_dot = [](std::string_view text) {
    return text.size() == 3 && text[0] == '%' && text[1] == '2' &&
           (text[2] == 'e' || text[2] == 'E');
  };
  if (segment.size() == 4) {
    return (segment[0] == '.' && is_encoded_dot(segment.substr(1))) ||
           (is_encoded_dot(segment.substr(0, 3)) && segment[3] == '.');
  }
  return segment.size() == 6 && is_encoded_dot(segment.substr(0, 3)) &&
         is_encoded_dot(segment.substr(3));
}

// Copies base's username, password, host and port (the relative and relative slash states).
void copy_authority(url_record& url, const qelto::url::url& base) {
  url.username.assign(base.username());
  url.password.assign(base.password());
  url.host_kind = url_builder::host_kind_of(base);
  url.host.assign(base.host_text());
  url.port = base.port_number() ? *base.port_number() : -1;
}

// "Set url's path to a clone of base's path": the serialised path and its segment count.
void copy_path(url_record& url, const qelto::url::url& base) {
  url.has_opaque_path = base.has_opaque_path();
  const std::string_view path = url_builder::path_of(base);
  url.path.assign(path);
  url.path_segment_count = 0;
  if (!url.has_opaque_path) {
    for (const char c : path) url.path_segment_count += c == '/' ? 1 : 0;
  }
}

void copy_query(url_record& url, const qelto::url::url& base) {
  const std::optional<std::string_view> query = url_builder::query_of(base);
  url.has_query = query.has_value();
  url.query.assign(query.value_or(std::string_view()));
}

// Parses the port digits in `digits` (ASCII digits only): the value, or -1 above 65535.
std::int32_t port_value(std::string_view digits) {
  std::int32_t value = 0;
  for (const char d : digits) {
    value = value * 10 + (d - '0');
    if (value > 65535) return -1;
  }
  return value;
}

// Strips leading and trailing C0 controls and spaces, and removes ASCII tabs and newlines.
std::string_view preprocess(std::string_view input, std::string& copy) {
  // 1. (url is not given:) Remove any leading and trailing C0 control or space from input.
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  input = input.substr(begin, end - begin);
  // 2-3. Remove all ASCII tab or newline from input.
  // OPTIMIZATION: copy the input only when it holds one.
  if (!contains_tab_or_newline(input)) return input;
  copy.clear();
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') copy.push_back(c);
  }
  return copy;
}

}  // namespace

// URL Standard, "basic URL parser". The pointer is an index into the input; "c" is the byte at
// the pointer, or eof_code_point past the end. Each state works on UTF-8 bytes: every code point
// above U+007F is encoded or copied as a whole, so it never needs decoding here.
// "Increase pointer by 1" is ++pointer, "decrease pointer by 1" is --pointer (it may wrap to
// SIZE_MAX before the input's start; the loop's ++pointer brings it back to 0), and "start over"
// sets the pointer to just before the input's start.
std::optional<failure> basic_url_parser(std::string_view raw_input, const url* base,
                                        url_record& url, parser_scratch& scratch) {
  url.clear();
  const std::string_view input = preprocess(raw_input, scratch.input);
  const std::size_t size = input.size();
  // 4. Let state be scheme start state.
  state current = state::scheme_start;
  // 5. (The encoding is always UTF-8.)
  // 6. Let buffer be the empty string. Where the Standard's buffer is a run of the input
  //    (authority, host, port), it is kept as the index where that run starts.
  std::string& buffer = scratch.buffer;
  buffer.clear();
  std::size_t buffer_start = 0;
  // 7. Let atSignSeen, insideBrackets, and passwordTokenSeen be false.
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const special_scheme* special = nullptr;
  const auto remaining_starts_with = [&](std::size_t pointer, char expected) {
    return pointer + 1 < size && input[pointer + 1] == expected;
  };
  // The host parser leaves a domain or opaque host's text in url.host (its storage), so only
  // IP addresses need serializing.
  const auto set_host = [&](const host& parsed) {
    if (std::holds_alternative<ipv4_address>(parsed) ||
        std::holds_alternative<ipv6_address>(parsed)) {
      url.host.clear();
      append_serialized_host(parsed, url.host);
    }
    url.host_kind = std::holds_alternative<domain_name>(parsed)    ? record_host_kind::domain
                    : std::holds_alternative<ipv4_address>(parsed) ? record_host_kind::ipv4
                    : std::holds_alternative<ipv6_address>(parsed) ? record_host_kind::ipv6
                    : std::holds_alternative<opaque_host>(parsed)  ? record_host_kind::opaque
                                                                   : record_host_kind::empty;
  };
  const auto set_empty_host = [&] {
    url.host.clear();
    url.host_kind = record_host_kind::empty;
  };
  const auto base_scheme_is = [&](std::string_view scheme) {
    return base != nullptr && base->scheme() == scheme;
  };

  // 8-9. Keep running the state machine; stop after a run in which the pointer points at EOF.
  for (std::size_t pointer = 0;; ++pointer) {
    const int c = pointer < size ? static_cast<unsigned char>(input[pointer]) : eof_code_point;
    switch (current) {
      case state::scheme_start:
        // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme
        //    state.
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lowercase(c));
          current = state::scheme;
        } else {
          // 2. Otherwise, if state override is not given, set state to no scheme state and
          //    decrease pointer by 1.
          current = state::no_scheme;
          --pointer;
        }
        break;

      case state::scheme:
        // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
        //    lowercased, to buffer.
        if (c != eof_code_point && scheme_code_points[c]) {
          // OPTIMIZATION: take the whole run of scheme code points at once.
          std::size_t end = pointer + 1;
          while (end < size && scheme_code_points[static_cast<unsigned char>(input[end])]) ++end;
          const std::size_t old_size = buffer.size();
          buffer.append(input.substr(pointer, end - pointer));
          for (std::size_t i = old_size; i < buffer.size(); ++i)
            buffer[i] = ascii_lowercase(buffer[i]);
          pointer = end - 1;
        } else if (c == ':') {
          // 2. Otherwise, if c is U+003A (:), then:
          // 2.2. Set url's scheme to buffer. 2.4. Set buffer to the empty string.
          url.scheme.assign(buffer);
          buffer.clear();
          special = find_special_scheme(url.scheme);
          url.is_special = special != nullptr;
          if (url.scheme == "file") {
            // 2.5. If url's scheme is "file", then: (if remaining does not start with "//",
            //      special-scheme-missing-following-solidus validation error;) set state to
            //      file state.
            current = state::file;
          } else if (url.is_special && base_scheme_is(url.scheme)) {
            // 2.6. Otherwise, if url is special, base is non-null, and base's scheme is url's
            //      scheme: set state to special relative or authority state.
            current = state::special_relative_or_authority;
          } else if (url.is_special) {
            // 2.7. Otherwise, if url is special, set state to special authority slashes state.
            current = state::special_authority_slashes;
          } else if (remaining_starts_with(pointer, '/')) {
            // 2.8. Otherwise, if remaining starts with an U+002F (/), set state to path or
            //      authority state and increase pointer by 1.
            current = state::path_or_authority;
            ++pointer;
          } else {
            // 2.9. Otherwise, set url's path to the empty string and set state to opaque path
            //      state.
            url.has_opaque_path = true;
            current = state::opaque_path;
          }
        } else {
          // 3. Otherwise, if state override is not given, set buffer to the empty string,
          //    state to no scheme state, and start over (from the first code point in input).
          buffer.clear();
          current = state::no_scheme;
          pointer = static_cast<std::size_t>(-1);
        }
        break;

      case state::no_scheme:
        // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
        //    missing-scheme-non-relative-URL validation error, return failure.
        if (base == nullptr || (base->has_opaque_path() && c != '#')) {
          return failure{"missing-scheme-non-relative-URL"};
        }
        if (base->has_opaque_path() && c == '#') {
          // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to
          //    base's scheme, url's path to base's path, url's query to base's query, url's
          //    fragment to the empty string, and set state to fragment state.
          url.scheme.assign(base->scheme());
          special = find_special_scheme(url.scheme);
          url.is_special = special != nullptr;
          copy_path(url, *base);
          copy_query(url, *base);
          url.has_fragment = true;
          current = state::fragment;
        } else if (base->scheme() != "file") {
          // 3. Otherwise, if base's scheme is not "file", set state to relative state and
          //    decrease pointer by 1.
          current = state::relative;
          --pointer;
        } else {
          // 4. Otherwise, set state to file state and decrease pointer by 1.
          current = state::file;
          --pointer;
        }
        break;

      case state::special_relative_or_authority:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //    authority ignore slashes state and increase pointer by 1.
        if (c == '/' && remaining_starts_with(pointer, '/')) {
          current = state::special_authority_ignore_slashes;
          ++pointer;
        } else {
          // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state
          //    to relative state and decrease pointer by 1.
          current = state::relative;
          --pointer;
        }
        break;

      case state::path_or_authority:
        // 1. If c is U+002F (/), then set state to authority state.
        if (c == '/') {
          current = state::authority;
          buffer_start = pointer + 1;
        } else {
          // 2. Otherwise, set state to path state, and decrease pointer by 1.
          current = state::path;
          --pointer;
        }
        break;

      case state::relative:
        // 1. Assert: base's scheme is not "file". 2. Set url's scheme to base's scheme.
        url.scheme.assign(base->scheme());
        special = find_special_scheme(url.scheme);
        url.is_special = special != nullptr;
        if (c == '/') {
          // 3. If c is U+002F (/), then set state to relative slash state.
          current = state::relative_slash;
        } else if (url.is_special && c == '\\') {
          // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus
          //    validation error, set state to relative slash state.
          current = state::relative_slash;
        } else {
          // 5. Otherwise:
          // 5.1. Set url's username to base's username, url's password to base's password,
          //      url's host to base's host, url's port to base's port, url's path to a clone of
          //      base's path, and url's query to base's query.
          copy_authority(url, *base);
          copy_path(url, *base);
          copy_query(url, *base);
          if (c == '?') {
            // 5.2. If c is U+003F (?), then set url's query to the empty string, and state to
            //      query state.
            url.has_query = true;
            url.query.clear();
            current = state::query;
          } else if (c == '#') {
            // 5.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
            //      state to fragment state.
            url.has_fragment = true;
            current = state::fragment;
          } else if (c != eof_code_point) {
            // 5.4. Otherwise, if c is not the EOF code point: set url's query to null, shorten
            //      url's path, set state to path state and decrease pointer by 1.
            url.has_query = false;
            url.query.clear();
            shorten_path(url);
            current = state::path;
            --pointer;
          }
        }
        break;

      case state::relative_slash:
        if (url.is_special && (c == '/' || c == '\\')) {
          // 1. If url is special and c is U+002F (/) or U+005C (\), then: (if c is U+005C (\),
          //    invalid-reverse-solidus validation error;) set state to special authority
          //    ignore slashes state.
          current = state::special_authority_ignore_slashes;
        } else if (c == '/') {
          // 2. Otherwise, if c is U+002F (/), then set state to authority state.
          current = state::authority;
          buffer_start = pointer + 1;
        } else {
          // 3. Otherwise, set url's username to base's username, url's password to base's
          //    password, url's host to base's host, url's port to base's port, state to path
          //    state, and then, decrease pointer by 1.
          copy_authority(url, *base);
          current = state::path;
          --pointer;
        }
        break;

      case state::special_authority_slashes:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //    authority ignore slashes state and increase pointer by 1.
        if (c == '/' && remaining_starts_with(pointer, '/')) {
          current = state::special_authority_ignore_slashes;
          ++pointer;
        } else {
          // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state
          //    to special authority ignore slashes state and decrease pointer by 1.
          current = state::special_authority_ignore_slashes;
          --pointer;
        }
        break;

      case state::special_authority_ignore_slashes:
        // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
        //    decrease pointer by 1.
        if (c != '/' && c != '\\') {
          current = state::authority;
          --pointer;
          buffer_start = pointer + 1;
        }
        // 2. Otherwise, special-scheme-missing-following-solidus validation error.
        break;

      case state::authority:
        // The buffer is input[buffer_start, pointer).
        if (c == '@') {
          // 1. If c is U+0040 (@), then:
          // 1.1. Invalid-credentials validation error.
          // 1.2. If atSignSeen is true, then prepend "%40" to buffer.
          std::string& target_for_at = password_token_seen ? url.password : url.username;
          if (at_sign_seen) target_for_at.append("%40");
          // 1.3. Set atSignSeen to true.
          at_sign_seen = true;
          // 1.4. For each codePoint in buffer: if codePoint is U+003A (:) and passwordTokenSeen
          //      is false, then set passwordTokenSeen to true and continue; otherwise UTF-8
          //      percent-encode codePoint using the userinfo percent-encode set and append it
          //      to url's password if passwordTokenSeen is true, or to url's username.
          const std::string_view run = input.substr(buffer_start, pointer - buffer_start);
          const std::size_t colon = password_token_seen ? std::string_view::npos : run.find(':');
          if (colon == std::string_view::npos) {
            append_utf8_percent_encoded(password_token_seen ? url.password : url.username, run,
                                        userinfo_percent_encode_set);
          } else {
            append_utf8_percent_encoded(url.username, run.substr(0, colon),
                                        userinfo_percent_encode_set);
            password_token_seen = true;
            append_utf8_percent_encoded(url.password, run.substr(colon + 1),
                                        userinfo_percent_encode_set);
          }
          // 1.5. Set buffer to the empty string.
          buffer_start = pointer + 1;
        } else if (c == eof_code_point || c == '/' || c == '?' || c == '#' ||
                   (url.is_special && c == '\\')) {
          // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
          //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
          // 2.1. If atSignSeen is true and buffer is the empty string, host-missing validation
          //      error, return failure.
          if (at_sign_seen && pointer == buffer_start) return failure{"host-missing"};
          // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to the empty
          //      string, and set state to host state.
          pointer = buffer_start - 1;
          current = state::host;
        } else {
          // 3. Otherwise, append c to buffer.
          // OPTIMIZATION: skip to the next code point that the steps above look at.
          pointer = find_authority_stop(input, pointer + 1) - 1;
        }
        break;

      case state::host:
        // The host state and the hostname state. The buffer is input[buffer_start, pointer).
        // 1. (State override only.)
        if (c == ':' && !inside_brackets) {
          // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
          // 2.1. If buffer is the empty string, host-missing validation error, return failure.
          if (pointer == buffer_start) return failure{"host-missing"};
          // 2.3. Let host be the result of host parsing buffer with url is not special.
          const host_or_failure parsed =
              parse_host(input.substr(buffer_start, pointer - buffer_start), !url.is_special,
                         url.host, scratch.host_decoded);
          // 2.4. If host is failure, then return failure.
          if (const auto* fault = std::get_if<failure>(&parsed)) return *fault;
          // 2.5. Set url's host to host, buffer to the empty string, and state to port state.
          set_host(std::get<host>(parsed));
          buffer_start = pointer + 1;
          current = state::port;
        } else if (c == eof_code_point || c == '/' || c == '?' || c == '#' ||
                   (url.is_special && c == '\\')) {
          // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
          //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then decrease
          //    pointer by 1, and then:
          const std::string_view host_input = input.substr(buffer_start, pointer - buffer_start);
          --pointer;
          // 3.1. If url is special and buffer is the empty string, host-missing validation
          //      error, return failure.
          if (url.is_special && host_input.empty()) return failure{"host-missing"};
          // 3.2. (State override only.)
          // 3.3. Let host be the result of host parsing buffer with url is not special.
          // (A non-special URL's empty buffer is the empty host.)
          if (host_input.empty()) {
            set_empty_host();
          } else {
            const host_or_failure parsed =
                parse_host(host_input, !url.is_special, url.host, scratch.host_decoded);
            // 3.4. If host is failure, then return failure.
            if (const auto* fault = std::get_if<failure>(&parsed)) return *fault;
            // 3.5. Set url's host to host, buffer to the empty string, and state to path start
            //      state.
            set_host(std::get<host>(parsed));
          }
          current = state::path_start;
        } else {
          // 4. Otherwise: if c is U+005B ([), then set insideBrackets to true; if c is
          //    U+005D (]), then set insideBrackets to false; append c to buffer.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          // OPTIMIZATION: skip to the next code point that the steps above look at, given
          // insideBrackets.
          pointer = find_host_stop(input, pointer + 1, inside_brackets) - 1;
        }
        break;

      case state::port:
        // The buffer is input[buffer_start, pointer).
        // 1. If c is an ASCII digit, append c to buffer.
        if (is_ascii_digit(c)) break;
        if (c == eof_code_point || c == '/' || c == '?' || c == '#' ||
            (url.is_special && c == '\\')) {
          // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
          //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
          // 2.1. If buffer is not the empty string:
          if (pointer != buffer_start) {
            // 2.1.1. Let port be the mathematical integer value that is represented by buffer
            //        in radix-10 using ASCII digits for digits with values 0 through 9.
            const std::int32_t port =
                port_value(input.substr(buffer_start, pointer - buffer_start));
            // 2.1.2. If port is greater than 2^16 − 1, port-out-of-range validation error,
            //        return failure.
            if (port < 0) return failure{"port-out-of-range"};
            // 2.1.3. Set url's port to null, if port is url's scheme's default port;
            //        otherwise to port. 2.1.4. Set buffer to the empty string.
            url.port = special != nullptr && special->default_port == port ? -1 : port;
          }
          // 2.3. Set state to path start state and decrease pointer by 1.
          current = state::path_start;
          --pointer;
        } else {
          // 3. Otherwise, port-invalid validation error, return failure.
          return failure{"port-invalid"};
        }
        break;

      case state::file:
        // 1. Set url's scheme to "file". 2. Set url's host to the empty string.
        url.scheme.assign("file");
        special = find_special_scheme(url.scheme);
        url.is_special = true;
        set_empty_host();
        if (c == '/' || c == '\\') {
          // 3. If c is U+002F (/) or U+005C (\), then: (if c is U+005C (\),
          //    invalid-reverse-solidus validation error;) set state to file slash state.
          current = state::file_slash;
        } else if (base_scheme_is("file")) {
          // 4. Otherwise, if base is non-null and base's scheme is "file":
          // 4.1. Set url's host to base's host, url's path to a clone of base's path, and url's
          //      query to base's query.
          url.host_kind = url_builder::host_kind_of(*base);
          url.host.assign(base->host_text());
          copy_path(url, *base);
          copy_query(url, *base);
          if (c == '?') {
            // 4.2. If c is U+003F (?), then set url's query to the empty string and state to
            //      query state.
            url.has_query = true;
            url.query.clear();
            current = state::query;
          } else if (c == '#') {
            // 4.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
            //      state to fragment state.
            url.has_fragment = true;
            current = state::fragment;
          } else if (c != eof_code_point) {
            // 4.4. Otherwise, if c is not the EOF code point:
            // 4.4.1. Set url's query to null.
            url.has_query = false;
            url.query.clear();
            if (!starts_with_windows_drive_letter(input.substr(pointer))) {
              // 4.4.2. If the code point substring from pointer to the end of input does not
              //        start with a Windows drive letter, then shorten url's path.
              shorten_path(url);
            } else {
              // 4.4.3. Otherwise: (file-invalid-Windows-drive-letter validation error;) set
              //        url's path to « ».
              url.path.clear();
              url.path_segment_count = 0;
            }
            // 4.4.4. Set state to path state and decrease pointer by 1.
            current = state::path;
            --pointer;
          }
        } else {
          // 5. Otherwise, set state to path state, and decrease pointer by 1.
          current = state::path;
          --pointer;
        }
        break;

      case state::file_slash:
        if (c == '/' || c == '\\') {
          // 1. If c is U+002F (/) or U+005C (\), then: (if c is U+005C (\),
          //    invalid-reverse-solidus validation error;) set state to file host state.
          current = state::file_host;
          buffer_start = pointer + 1;
        } else {
          // 2. Otherwise:
          // 2.1. If base is non-null and base's scheme is "file", then:
          if (base_scheme_is("file")) {
            // 2.1.1. Set url's host to base's host.
            url.host_kind = url_builder::host_kind_of(*base);
            url.host.assign(base->host_text());
            // 2.1.2. If the code point substring from pointer to the end of input does not
            //        start with a Windows drive letter and base's path[0] is a normalized
            //        Windows drive letter, then append base's path[0] to url's path.
            const std::string_view base_path = url_builder::path_of(*base);
            if (!base->has_opaque_path() && !base_path.empty()) {
              const std::size_t second_slash = base_path.find('/', 1);
              const std::string_view base_first = base_path.substr(
                  1, second_slash == std::string_view::npos ? second_slash : second_slash - 1);
              if (!starts_with_windows_drive_letter(input.substr(pointer)) &&
                  is_normalized_windows_drive_letter(base_first)) {
                append_path_segment(url, base_first);
              }
            }
          }
          // 2.2. Set state to path state, and decrease pointer by 1.
          current = state::path;
          --pointer;
        }
        break;

      case state::file_host:
        // The buffer is input[buffer_start, pointer).
        if (c == eof_code_point || c == '/' || c == '\\' || c == '?' || c == '#') {
          // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#),
          //    then decrease pointer by 1 and then:
          const std::string_view host_input = input.substr(buffer_start, pointer - buffer_start);
          --pointer;
          if (is_windows_drive_letter(host_input)) {
            // 1.1. If state override is not given and buffer is a Windows drive letter,
            //      file-invalid-Windows-drive-letter-host validation error, set state to path
            //      state. (The buffer is not reset here and instead used in the path state.)
            buffer.assign(host_input);
            current = state::path;
          } else if (host_input.empty()) {
            // 1.2. Otherwise, if buffer is the empty string, then: set url's host to the empty
            //      string; (state override only;) set state to path start state.
            set_empty_host();
            current = state::path_start;
          } else {
            // 1.3. Otherwise, run these steps:
            // 1.3.1. Let host be the result of host parsing buffer with url is not special.
            const host_or_failure parsed =
                parse_host(host_input, !url.is_special, url.host, scratch.host_decoded);
            // 1.3.2. If host is failure, then return failure.
            if (const auto* fault = std::get_if<failure>(&parsed)) return *fault;
            // 1.3.3. If host is "localhost", then set host to the empty string.
            // 1.3.4. Set url's host to host.
            const auto* domain = std::get_if<domain_name>(&std::get<host>(parsed));
            if (domain != nullptr && domain->ascii == "localhost") {
              set_empty_host();
            } else {
              set_host(std::get<host>(parsed));
            }
            // 1.3.6. Set buffer to the empty string and state to path start state.
            current = state::path_start;
          }
        }
        // 2. Otherwise, append c to buffer.
        break;

      case state::path_start:
        if (url.is_special) {
          // 1. If url is special, then: (if c is U+005C (\), invalid-reverse-solidus validation
          //    error;) set state to path state; if c is neither U+002F (/) nor U+005C (\), then
          //    decrease pointer by 1.
          current = state::path;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query
          //    to the empty string and state to query state.
          url.has_query = true;
          current = state::query;
        } else if (c == '#') {
          // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's
          //    fragment to the empty string and state to fragment state.
          url.has_fragment = true;
          current = state::fragment;
        } else if (c != eof_code_point) {
          // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not
          //    U+002F (/), then decrease pointer by 1.
          current = state::path;
          if (c != '/') --pointer;
        }
        // 5. (State override only.)
        break;

      case state::path: {
        const bool is_slash = c == '/' || (url.is_special && c == '\\');
        if (c == eof_code_point || is_slash || c == '?' || c == '#') {
          // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is
          //    special and c is U+005C (\); state override is not given and c is U+003F (?) or
          //    U+0023 (#); then:
          // 1.1. (If url is special and c is U+005C (\), invalid-reverse-solidus validation
          //      error.)
          if (is_double_dot_segment(buffer)) {
            // 1.2. If buffer is a double-dot URL path segment, then: shorten url's path; if
            //      neither c is U+002F (/), nor url is special and c is U+005C (\), append the
            //      empty string to url's path.
            shorten_path(url);
            if (!is_slash) append_path_segment(url, {});
          } else if (is_single_dot_segment(buffer)) {
            // 1.3. Otherwise, if buffer is a single-dot URL path segment and if neither c is
            //      U+002F (/), nor url is special and c is U+005C (\), append the empty string
            //      to url's path.
            if (!is_slash) append_path_segment(url, {});
          } else {
            // 1.4. Otherwise, if buffer is not a single-dot URL path segment, then:
            // 1.4.1. If url's scheme is "file", url's path is empty, and buffer is a Windows
            //        drive letter, then replace the second code point in buffer with U+003A (:).
            if (url.scheme == "file" && url.path_segment_count == 0 &&
                is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            // 1.4.2. Append buffer to url's path.
            append_path_segment(url, buffer);
          }
          // 1.5. Set buffer to the empty string.
          buffer.clear();
          if (c == '?') {
            // 1.6. If c is U+003F (?), then set url's query to the empty string and state to
            //      query state.
            url.has_query = true;
            current = state::query;
          } else if (c == '#') {
            // 1.7. If c is U+0023 (#), then set url's fragment to the empty string and state to
            //      fragment state.
            url.has_fragment = true;
            current = state::fragment;
          }
        } else {
          // 2. Otherwise, run these steps: (validation errors for code points that are not URL
          //    code points, or a "%" not followed by two ASCII hex digits;) UTF-8
          //    percent-encode c using the path percent-encode set and append the result to
          //    buffer.
          // OPTIMIZATION: take the whole run up to the next delimiter at once.
          const std::size_t end = find_path_stop(input, pointer + 1);
          append_utf8_percent_encoded(buffer, input.substr(pointer, end - pointer),
                                      path_percent_encode_set);
          pointer = end - 1;
        }
        break;
      }

      case state::opaque_path:
        if (c == '?') {
          // 1. If c is U+003F (?), then set url's query to the empty string and state to query
          //    state.
          url.has_query = true;
          current = state::query;
        } else if (c == '#') {
          // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and
          //    state to fragment state.
          url.has_fragment = true;
          current = state::fragment;
        } else if (c == ' ') {
          // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or
          //    U+0023 (#), then append "%20" to url's path; otherwise, append U+0020 SPACE to
          //    url's path.
          if (remaining_starts_with(pointer, '?') || remaining_starts_with(pointer, '#')) {
            url.path.append("%20");
          } else {
            url.path.push_back(' ');
          }
        } else if (c != eof_code_point) {
          // 4. Otherwise, if c is not the EOF code point: (validation errors for code points
          //    that are not URL code points, or a "%" not followed by two ASCII hex digits;)
          //    UTF-8 percent-encode c using the C0 control percent-encode set and append the
          //    result to url's path.
          // OPTIMIZATION: take the whole run up to the next "?", "#" or space at once.
          const std::size_t end = find_opaque_path_stop(input, pointer + 1);
          append_utf8_percent_encoded(url.path, input.substr(pointer, end - pointer),
                                      c0_control_percent_encode_set);
          pointer = end - 1;
        }
        break;

      case state::query:
        // 1. (The encoding is UTF-8.)
        if (c == '#' || c == eof_code_point) {
          // 2. If one of the following is true: state override is not given and c is
          //    U+0023 (#); c is the EOF code point; then: (2.1-2.3 are done as the code points
          //    arrive: with UTF-8, percent-encoding after encoding is byte-wise;) 2.4. if c is
          //    U+0023 (#), then set url's fragment to the empty string and state to fragment
          //    state.
          if (c == '#') {
            url.has_fragment = true;
            current = state::fragment;
          }
        } else {
          // 3. Otherwise, if c is not the EOF code point: append c to buffer (percent-encoded
          //    with the special-query percent-encode set if url is special, otherwise the query
          //    percent-encode set).
          // OPTIMIZATION: take the whole run up to the next "#" at once.
          std::size_t end = input.find('#', pointer);
          if (end == std::string_view::npos) end = size;
          append_utf8_percent_encoded(
              url.query, input.substr(pointer, end - pointer),
              url.is_special ? special_query_percent_encode_set : query_percent_encode_set);
          pointer = end - 1;
        }
        break;

      case state::fragment:
        // 1. If c is not the EOF code point: (validation errors;) UTF-8 percent-encode c using
        //    the fragment percent-encode set and append the result to url's fragment.
        if (c != eof_code_point) {
          // OPTIMIZATION: the fragment runs to the end of the input.
          append_utf8_percent_encoded(url.fragment, input.substr(pointer),
                                      fragment_percent_encode_set);
          pointer = size - 1;
        }
        break;
    }
    if (pointer == size) break;
  }
  // 10. Return url.
  return std::nullopt;
}

}  // namespace qelto::url
