// The URL Standard's URL record while the parser builds it. Parsing fills a record that is reused
// from one parse to the next (its strings keep their capacity), and url_builder turns it into the
// immutable url with one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelto::url {

enum class record_host_kind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

struct url_record {
  std::string scheme;
  // URL Standard: "A URL is special if its scheme is a special scheme."
  bool is_special = false;
  std::string username;
  std::string password;
  record_host_kind host_kind = record_host_kind::none;  // none: the host is null
  std::string host;                                     // serialised
  std::int32_t port = -1;                               // -1: null
  // A URL path: an opaque path (a string), or a list of segments kept serialised as
  // "/segment" for each segment, with their count.
  bool has_opaque_path = false;
  std::string path;
  std::size_t path_segment_count = 0;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  void clear() {
    scheme.clear();
    is_special = false;
    username.clear();
    password.clear();
    host_kind = record_host_kind::none;
    host.clear();
    port = -1;
    has_opaque_path = false;
    path.clear();
    path_segment_count = 0;
    has_query = false;
    query.clear();
    has_fragment = false;
    fragment.clear();
  }

  // URL Standard: "A URL includes credentials if its username or password is not the empty
  // string."
  [[nodiscard]] bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

}  // namespace qelto::url
