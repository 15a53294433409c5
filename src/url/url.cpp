#include "src/url/url.hpp"

#include <cstdio>
#include <cstdlib>

namespace qelto::url {

// URL Standard, "API": the getters read the href buffer through the component offsets.

std::string_view url::href() const {
  return std::string_view(buffer_).substr(0, href_end_);
}

std::string_view url::protocol() const {
  return std::string_view(buffer_).substr(0, scheme_end_ + 1);
}

std::string_view url::scheme() const {
  return std::string_view(buffer_).substr(0, scheme_end_);
}

std::string_view url::username() const {
  return std::string_view(buffer_).substr(username_start_, username_end_ - username_start_);
}

std::string_view url::password() const {
  return std::string_view(buffer_).substr(password_start_, password_end_ - password_start_);
}

std::string_view url::host() const {
  return std::string_view(buffer_).substr(host_start_, port_end_ - host_start_);
}

std::string_view url::hostname() const {
  return std::string_view(buffer_).substr(host_start_, host_end_ - host_start_);
}

std::string_view url::host_text() const {
  return hostname();
}

std::string_view url::port() const {
  return std::string_view(buffer_).substr(port_start_, port_end_ - port_start_);
}

std::optional<std::uint16_t> url::port_number() const {
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string_view url::pathname() const {
  return std::string_view(buffer_).substr(pathname_start_, search_start_ - pathname_start_);
}

std::string_view url::search() const {
  // "If this's URL's query is either null or the empty string, then return the empty string."
  if (hash_start_ - search_start_ <= 1) return {};
  return std::string_view(buffer_).substr(search_start_, hash_start_ - search_start_);
}

std::string_view url::hash() const {
  // "If this's URL's fragment is either null or the empty string, then return the empty
  // string."
  if (href_end_ - hash_start_ <= 1) return {};
  return std::string_view(buffer_).substr(hash_start_, href_end_ - hash_start_);
}

// URL Standard, "origin" of a URL. The kind was decided at parse time (for a blob URL, by
// parsing the URL in its path), so this only forms views.
origin url::get_origin() const {
  switch (origin_kind_) {
    case origin_kind::own_tuple:
      // "ftp", "http", "https", "ws", "wss": return the tuple origin (url's scheme, url's host,
      // url's port, null).
      return origin(scheme(), host_text(), port_);
    case origin_kind::blob_inner_tuple: {
      const std::string_view buffer(buffer_);
      return origin(buffer.substr(origin_scheme_start_, origin_scheme_end_ - origin_scheme_start_),
                    buffer.substr(origin_host_start_, origin_host_end_ - origin_host_start_),
                    origin_port_);
    }
    case origin_kind::opaque:
      break;
  }
  // "file": implementation-defined, an opaque origin here. Otherwise: a new opaque origin.
  return origin();
}

bool origin::is_opaque() const {
  return opaque_;
}

// HTML Standard, "ASCII serialization of an origin".
std::string origin::serialize() const {
  // 1. If origin is an opaque origin, then return "null".
  if (opaque_) return "null";
  // 2. Otherwise, let result be origin's scheme. 3. Append "://" to result. 4. Append origin's
  //    host, serialized, to result. 5. If origin's port is non-null, append a U+003A COLON
  //    character (:), and origin's port, serialized, to result.
  std::string result;
  result.reserve(scheme_.size() + 3 + host_.size() + 6);
  result.append(scheme_).append("://").append(host_);
  if (port_ >= 0) result.append(":").append(std::to_string(port_));
  return result;
}

// HTML Standard, "same origin": two opaque origins are same origin only when they are the
// same origin object; each opaque origin here is a new one, so an opaque origin equals nothing.
bool operator==(const origin& a, const origin& b) {
  if (a.opaque_ || b.opaque_) return false;
  return a.scheme_ == b.scheme_ && a.host_ == b.host_ && a.port_ == b.port_;
}

namespace {

[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "qelto::url::parse_result: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

const url& parse_result::value() const& {
  if (const auto* parsed = std::get_if<url>(&outcome_)) return *parsed;
  misuse("value() called on a failed parse");
}

url&& parse_result::value() && {
  if (auto* parsed = std::get_if<url>(&outcome_)) return std::move(*parsed);
  misuse("value() called on a failed parse");
}

failure parse_result::error() const {
  if (const auto* fault = std::get_if<failure>(&outcome_)) return *fault;
  return failure{};
}

}  // namespace qelto::url
