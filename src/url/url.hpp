// A URL parsed by the WHATWG URL Standard.
//
// The public members below are the contract the rest of the shell relies on; the private
// representation is the URL library's own and may change with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qelto::url {

// Why a parse failed: the URL Standard's validation-error name for the fault,
// e.g. "missing-scheme-non-relative-URL", "host-invalid-code-point", "port-out-of-range".
struct failure {
  std::string_view name;
};

// URL Standard "origin": opaque, or a tuple (scheme, host, port). An origin taken from a url
// may view that url's storage and must not outlive it.
class origin {
 public:
  // A new opaque origin.
  origin() = default;

  [[nodiscard]] bool is_opaque() const;
  // The ASCII serialisation of an origin: "null" when opaque.
  [[nodiscard]] std::string serialize() const;
  // Opaque origins equal nothing, themselves included.
  friend bool operator==(const origin& a, const origin& b);

 private:
  friend class url;
  origin(std::string_view scheme, std::string_view host, std::int32_t port)
      : opaque_(false), scheme_(scheme), host_(host), port_(port) {}

  bool opaque_ = true;
  std::string_view scheme_;
  std::string_view host_;   // serialised
  std::int32_t port_ = -1;  // -1: null (the scheme's default port)
};

class url {
 public:
  // URL API getters (URL Standard, "API").
  [[nodiscard]] std::string_view href() const;
  [[nodiscard]] std::string_view protocol() const;  // scheme followed by ":"
  [[nodiscard]] std::string_view username() const;
  [[nodiscard]] std::string_view password() const;
  [[nodiscard]] std::string_view host() const;      // hostname[:port]
  [[nodiscard]] std::string_view hostname() const;  // "" when the URL has no host
  [[nodiscard]] std::string_view port() const;
  [[nodiscard]] std::string_view pathname() const;
  [[nodiscard]] std::string_view search() const;
  [[nodiscard]] std::string_view hash() const;

  // The scheme without ":", lower case.
  [[nodiscard]] std::string_view scheme() const;
  // The serialised host: lower case ASCII, IPv6 in brackets, "" when there is none.
  [[nodiscard]] std::string_view host_text() const;
  // URL Standard "origin"; blob URLs take the origin of the URL in their path.
  [[nodiscard]] origin get_origin() const;

  // Whether the URL's host is non-null (it may still be the empty host, as in "file:///x").
  [[nodiscard]] bool has_host() const { return host_kind_ != host_kind::none; }
  // URL Standard "has an opaque path" (e.g. "mailto:a@b", "data:,x").
  [[nodiscard]] bool has_opaque_path() const { return has_opaque_path_; }
  // The port as a number; nullopt when the URL's port is null.
  [[nodiscard]] std::optional<std::uint16_t> port_number() const;

 private:
  friend class url_builder;
  enum class host_kind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };
  enum class origin_kind : std::uint8_t { opaque, own_tuple, blob_inner_tuple };

  url() = default;

  // The href, followed (for a blob URL with a tuple origin) by the inner URL's scheme and
  // serialised host, which its origin views.
  std::string buffer_;
  // Offsets into buffer_. The scheme ends at scheme_end_ (the ":"); each other component is
  // [start, end). search_start_/hash_start_ point at "?"/"#", or equal the next start when null.
  std::uint32_t scheme_end_ = 0;
  std::uint32_t username_start_ = 0, username_end_ = 0;
  std::uint32_t password_start_ = 0, password_end_ = 0;
  std::uint32_t host_start_ = 0, host_end_ = 0;
  std::uint32_t port_start_ = 0, port_end_ = 0;
  std::uint32_t pathname_start_ = 0;
  std::uint32_t search_start_ = 0;
  std::uint32_t hash_start_ = 0;
  std::uint32_t href_end_ = 0;
  std::uint32_t origin_scheme_start_ = 0, origin_scheme_end_ = 0;
  std::uint32_t origin_host_start_ = 0, origin_host_end_ = 0;
  std::int32_t port_ = -1;
  std::int32_t origin_port_ = -1;
  host_kind host_kind_ = host_kind::none;
  origin_kind origin_kind_ = origin_kind::opaque;
  bool has_opaque_path_ = false;
};

class parse_result {
 public:
  [[nodiscard]] bool ok() const { return std::holds_alternative<url>(outcome_); }
  explicit operator bool() const { return ok(); }
  // Precondition: ok(). Calling them on a failure ends the process with a message.
  [[nodiscard]] const url& value() const&;
  [[nodiscard]] url&& value() &&;
  // Precondition: !ok(). On success it returns a failure with an empty name.
  [[nodiscard]] failure error() const;

 private:
  friend class url_builder;
  explicit parse_result(url value) : outcome_(std::move(value)) {}
  explicit parse_result(failure fault) : outcome_(fault) {}

  std::variant<failure, url> outcome_;
};

// URL Standard, "basic URL parser", without and with a base URL.
[[nodiscard]] parse_result parse(std::string_view input);
[[nodiscard]] parse_result parse(std::string_view input, const url& base);

}  // namespace qelto::url
