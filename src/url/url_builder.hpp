// Turns a parsed URL record into the immutable url (one buffer with component offsets), and
// reads the parts of a url that its getters do not show (null versus empty query, host kind).
#pragma once

#include <optional>
#include <string_view>

#include "src/url/simple_url_fast_path.hpp"
#include "src/url/url.hpp"
#include "src/url/url_record.hpp"

namespace qelto::url {

class url_builder {
 public:
  // `blob_inner` is the record of the URL in a blob URL's path when its scheme is http or
  // https (the URL Standard's blob origin), else null.
  [[nodiscard]] static parse_result build(const url_record& record, const url_record* blob_inner);
  // The url of an input that the fast path took (no credentials, a domain, a tuple origin).
  [[nodiscard]] static parse_result build_simple(std::string_view input, const simple_url& found);
  [[nodiscard]] static parse_result fail(failure fault) { return parse_result(fault); }

  [[nodiscard]] static record_host_kind host_kind_of(const url& value);
  // The query and fragment without "?"/"#"; nullopt when null.
  [[nodiscard]] static std::optional<std::string_view> query_of(const url& value);
  [[nodiscard]] static std::optional<std::string_view> fragment_of(const url& value);
  // The URL path serialised, without the "/." that the href puts in front of some paths.
  [[nodiscard]] static std::string_view path_of(const url& value) { return value.pathname(); }
};

}  // namespace qelto::url
