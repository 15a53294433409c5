#include "src/url/simple_url_fast_path.hpp"

#include "src/url/byte_scan.hpp"
#include "src/url/host.hpp"
#include "src/url/percent_encode.hpp"

namespace qelto::url {

namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_scheme_code_point(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// The default port of the special schemes this path takes (file is not one of them), or 0.
std::int32_t default_port_of(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return 0;
}

// Whether the path holds a segment that could be a single-dot or double-dot URL path segment
// ("." or "%2e" first), or a "\" (which a special URL reads as "/").
bool path_needs_full_parser(std::string_view path) {
  for (std::size_t i = find_first_of_bytes<'\\', '.', '%'>(path, 0); i < path.size();
       i = find_first_of_bytes<'\\', '.', '%'>(path, i + 1)) {
    if (path[i] == '\\') return true;
    if (path[i - 1] != '/') continue;  // path[0] is "/"
    if (path[i] == '.' || (i + 1 < path.size() && path[i + 1] == '2')) return true;
  }
  return false;
}

}  // namespace

bool parse_simple_url(std::string_view input, std::string& href, simple_url_offsets& offsets) {
  const std::size_t size = input.size();
  // No leading or trailing C0 control or space, no ASCII tab or newline: the input is parsed
  // as it stands.
  if (size == 0 || !is_ascii_alpha(input[0]) ||
      static_cast<unsigned char>(input[size - 1]) <= 0x20 || contains_tab_or_newline(input)) {
    return false;
  }
  // Scheme start and scheme states: an ASCII alpha, scheme code points, ":".
  std::size_t scheme_end = 1;
  while (scheme_end < size && is_scheme_code_point(input[scheme_end])) ++scheme_end;
  if (scheme_end > 5 || scheme_end + 3 > size || input.substr(scheme_end, 3) != "://") {
    return false;
  }
  char scheme[5];
  for (std::size_t i = 0; i < scheme_end; ++i) {
    const char c = input[i];
    scheme[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
  }
  const std::string_view scheme_text(scheme, scheme_end);
  const std::int32_t default_port = default_port_of(scheme_text);
  if (default_port == 0) return false;
  // Special authority slashes state with exactly "//", then the authority state up to its end;
  // no credentials, no "\".
  const std::size_t authority_start = scheme_end + 3;
  if (authority_start < size && (input[authority_start] == '/' || input[authority_start] == '\\')) {
    return false;
  }
  const std::size_t authority_end =
      find_first_of_bytes<'@', '/', '?', '#', '\\'>(input, authority_start);
  if (authority_end < size && (input[authority_end] == '@' || input[authority_end] == '\\')) {
    return false;
  }
  // Host state: a non-empty domain without "[", "]" or "%", then perhaps a port.
  const std::string_view authority = input.substr(authority_start, authority_end - authority_start);
  const std::size_t colon = authority.find(':');
  const std::string_view host_input = authority.substr(0, colon);
  // ("[", "]" and "%" are forbidden domain code points: such hosts go to the full parser below.)
  if (host_input.empty()) return false;
  std::int32_t port = -1;
  if (colon != std::string_view::npos) {
    // Port state: one to five ASCII digits, at most 65535.
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    std::int32_t value = 0;
    for (const char d : digits) {
      if (!is_ascii_digit(d)) return false;
      value = value * 10 + (d - '0');
    }
    if (value > 65535) return false;
    port = value == default_port ? -1 : value;
  }

  href.clear();
  href.append(scheme_text);
  offsets.scheme_end = static_cast<std::uint32_t>(href.size());
  href.append("://");
  offsets.host_start = static_cast<std::uint32_t>(href.size());
  // Host parser: an ASCII domain is lower-cased (domain to ASCII) and must not be an IPv4
  // address.
  const std::size_t host_at = href.size();
  href.append(host_input);
  if (lower_ascii_domain(std::string_view(href).substr(host_at), href.data() + host_at) !=
      ascii_domain_scan::ascii) {
    return false;
  }
  if (ends_in_a_number(std::string_view(href).substr(host_at))) return false;
  offsets.host_end = static_cast<std::uint32_t>(href.size());
  offsets.port_start = offsets.port_end = offsets.host_end;
  offsets.port = port;
  if (port >= 0) {
    href.push_back(':');
    offsets.port_start = static_cast<std::uint32_t>(href.size());
    href.append(std::to_string(port));
    offsets.port_end = static_cast<std::uint32_t>(href.size());
  }
  // Path start and path states: "/" alone when the authority is followed by nothing, "?" or
  // "#"; otherwise the path up to "?" or "#", percent-encoded, without dot segments.
  offsets.pathname_start = static_cast<std::uint32_t>(href.size());
  std::size_t pointer = authority_end;
  if (pointer == size || input[pointer] != '/') {
    href.push_back('/');
  } else {
    const std::size_t path_end = find_first_of_bytes<'?', '#'>(input, pointer);
    const std::string_view path = input.substr(pointer, path_end - pointer);
    if (path_needs_full_parser(path)) return false;
    append_utf8_percent_encoded(href, path, path_percent_encode_set);
    pointer = path_end;
  }
  // Query state: up to "#", with the special-query percent-encode set.
  offsets.search_start = static_cast<std::uint32_t>(href.size());
  if (pointer < size && input[pointer] == '?') {
    const std::size_t query_end = find_first_of_bytes<'#'>(input, pointer + 1);
    href.push_back('?');
    append_utf8_percent_encoded(href, input.substr(pointer + 1, query_end - pointer - 1),
                                special_query_percent_encode_set);
    pointer = query_end;
  }
  // Fragment state: the rest, with the fragment percent-encode set.
  offsets.hash_start = static_cast<std::uint32_t>(href.size());
  if (pointer < size) {
    href.push_back('#');
    append_utf8_percent_encoded(href, input.substr(pointer + 1), fragment_percent_encode_set);
  }
  return href.size() <= 0xFFFFFFFFu;
}

}  // namespace qelto::url
