#include "src/url/url_builder.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <variant>

#include "src/text/ascii.hpp"

namespace qelto::url {

namespace {

// The decimal digits of a port (0 to 65535).
struct port_digits {
  char text[5];
  std::size_t size = 0;
};

port_digits serialize_port(std::int32_t port) {
  port_digits digits;
  char reversed[5];
  std::size_t count = 0;
  auto value = static_cast<std::uint32_t>(port);
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) digits.text[digits.size++] = reversed[--count];
  return digits;
}

bool has_tuple_origin(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

}  // namespace

// URL Standard, "URL serializer" (fragment included), writing the href into one buffer sized
// up front and recording where each component starts and ends.
parse_result url_builder::build(const url_record& record, const url_record* blob_inner) {
  const bool has_host = record.host_kind != record_host_kind::none;
  const bool credentials = has_host && record.includes_credentials();
  const port_digits port = serialize_port(record.port < 0 ? 0 : record.port);
  // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
  //    than 1, and url's path[0] is the empty string, then append U+002F (/) followed by
  //    U+002E (.) to output.
  const bool dot_slash = !has_host && !record.has_opaque_path && record.path_segment_count > 1 &&
                         record.path.size() >= 2 && record.path[1] == '/';

  std::size_t size = record.scheme.size() + 1;
  if (has_host) {
    size += 2 + record.host.size();
    if (credentials) {
      size += record.username.size() + 1;
      if (!record.password.empty()) size += 1 + record.password.size();
    }
    if (record.port >= 0) size += 1 + port.size;
  }
  if (dot_slash) size += 2;
  size += record.path.size();
  if (record.has_query) size += 1 + record.query.size();
  if (record.has_fragment) size += 1 + record.fragment.size();
  if (blob_inner != nullptr) size += blob_inner->scheme.size() + blob_inner->host.size();
  // NOTE: offsets are 32-bit; a URL of 4 GiB or more is refused (the URL Standard sets no
  // limit).
  if (size > std::numeric_limits<std::uint32_t>::max())
    return parse_result(failure{"url-too-long"});

  url result;
  // OPTIMIZATION: size the buffer once and copy each component into place.
  result.buffer_.resize(size);
  char* const begin = result.buffer_.data();
  char* out = begin;
  const auto put = [&out](std::string_view text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  const auto here = [&out, begin] { return static_cast<std::uint32_t>(out - begin); };
  // 1. Let output be url's scheme and U+003A (:) concatenated.
  put(record.scheme);
  result.scheme_end_ = here();
  put(":");
  result.username_start_ = result.username_end_ = here();
  result.password_start_ = result.password_end_ = here();
  result.host_start_ = result.host_end_ = here();
  if (has_host) {
    // 2. If url's host is non-null: append "//" to output.
    put("//");
    result.username_start_ = result.username_end_ = here();
    result.password_start_ = result.password_end_ = here();
    if (credentials) {
      // 2.2. If url includes credentials, then: append url's username to output; if url's
      //      password is not the empty string, then append U+003A (:), followed by url's
      //      password, to output; append U+0040 (@) to output.
      put(record.username);
      result.username_end_ = result.password_start_ = result.password_end_ = here();
      if (!record.password.empty()) {
        put(":");
        result.password_start_ = here();
        put(record.password);
        result.password_end_ = here();
      }
      put("@");
    }
    // 2.3. Append url's host, serialized, to output.
    result.host_start_ = here();
    put(record.host);
    result.host_end_ = here();
  }
  result.port_start_ = result.port_end_ = here();
  if (has_host && record.port >= 0) {
    // 2.4. If url's port is non-null, append U+003A (:) followed by url's port, serialized,
    //      to output.
    put(":");
    result.port_start_ = here();
    put(std::string_view(port.text, port.size));
    result.port_end_ = here();
  }
  if (dot_slash) put("/.");
  // 4. Append the result of URL path serializing url to output.
  result.pathname_start_ = here();
  put(record.path);
  // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
  result.search_start_ = here();
  if (record.has_query) {
    put("?");
    put(record.query);
  }
  // 6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
  //    followed by url's fragment, to output.
  result.hash_start_ = here();
  if (record.has_fragment) {
    put("#");
    put(record.fragment);
  }
  result.href_end_ = here();

  result.port_ = has_host ? record.port : -1;
  result.has_opaque_path_ = record.has_opaque_path;
  result.host_kind_ = static_cast<url::host_kind>(record.host_kind);
  if (has_tuple_origin(record.scheme)) {
    result.origin_kind_ = url::origin_kind::own_tuple;
  } else if (blob_inner != nullptr) {
    result.origin_kind_ = url::origin_kind::blob_inner_tuple;
    result.origin_scheme_start_ = here();
    put(blob_inner->scheme);
    result.origin_scheme_end_ = result.origin_host_start_ = here();
    put(blob_inner->host);
    result.origin_host_end_ = here();
    result.origin_port_ = blob_inner->port;
  }
  return parse_result(std::move(result));
}

// The href that the URL serializer gives for the basic URL parser's result: the scheme and
// host lower-cased, the port serialised, "/" for a missing path, then the rest as it stands.
parse_result url_builder::build_simple(std::string_view input, const simple_url& found) {
  // OPTIMIZATION: the url is built inside the result, which is returned as it is.
  parse_result outcome(url{});
  url& result = std::get<url>(outcome.outcome_);
  const port_digits port = found.port < 0 ? port_digits{} : serialize_port(found.port);
  const std::string_view rest = input.substr(found.rest_start);
  const std::uint32_t host_size = found.host_end - found.host_start;
  result.scheme_end_ = found.scheme_end;
  result.host_start_ = found.scheme_end + 3;
  result.host_end_ = result.host_start_ + host_size;
  result.username_start_ = result.username_end_ = result.host_start_;
  result.password_start_ = result.password_end_ = result.host_start_;
  result.port_start_ = result.port_end_ = result.host_end_;
  if (found.port >= 0) {
    result.port_start_ = result.host_end_ + 1;
    result.port_end_ = result.port_start_ + static_cast<std::uint32_t>(port.size);
  }
  result.pathname_start_ = result.port_end_;
  const std::uint32_t rest_at = result.pathname_start_ + (found.path_missing ? 1 : 0);
  result.search_start_ = rest_at + (found.query_start - found.rest_start);
  result.hash_start_ = rest_at + (found.fragment_start - found.rest_start);
  result.href_end_ = rest_at + static_cast<std::uint32_t>(rest.size());

  // OPTIMIZATION: one buffer of the href's size; the scheme, "://" and the host are copied in
  // one piece and lower-cased in place.
  result.buffer_ = std::string(result.href_end_, '\0');
  char* const out = result.buffer_.data();
  std::memcpy(out, input.data(), result.host_end_);
  if (!found.lower_case) {
    text::ascii_lowercase_in_place(out, result.host_end_);
  }
  if (found.port >= 0) {
    out[result.host_end_] = ':';
    std::memcpy(out + result.port_start_, port.text, port.size);
  }
  if (found.path_missing) out[result.pathname_start_] = '/';
  if (!rest.empty()) std::memcpy(out + rest_at, rest.data(), rest.size());

  result.port_ = found.port;
  result.host_kind_ = url::host_kind::domain;
  result.origin_kind_ = url::origin_kind::own_tuple;
  return outcome;
}

record_host_kind url_builder::host_kind_of(const url& value) {
  return static_cast<record_host_kind>(value.host_kind_);
}

std::optional<std::string_view> url_builder::query_of(const url& value) {
  if (value.search_start_ == value.hash_start_) return std::nullopt;
  return std::string_view(value.buffer_)
      .substr(value.search_start_ + 1, value.hash_start_ - value.search_start_ - 1);
}

std::optional<std::string_view> url_builder::fragment_of(const url& value) {
  if (value.hash_start_ == value.href_end_) return std::nullopt;
  return std::string_view(value.buffer_)
      .substr(value.hash_start_ + 1, value.href_end_ - value.hash_start_ - 1);
}

}  // namespace qelto::url
