// A URL parsed by the WHATWG URL Standard (https://url.spec.whatwg.org/).
//
// The public members below are the contract the rest of the shell relies on; the private
// representation is the URL library's own and may change with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  [[nodiscard]] bool is_opaque() const;
  // The ASCII serialisation of an origin: "null" when opaque.
  [[nodiscard]] std::string serialize() const;
  // Opaque origins equal nothing, themselves included.
  friend bool operator==(const origin& a, const origin& b);

 private:
  // Implementation-defined.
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

 private:
  // Implementation-defined.
};

class parse_result {
 public:
  [[nodiscard]] bool ok() const;
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const url& value() const&;
  [[nodiscard]] url&& value() &&;
  [[nodiscard]] failure error() const;

 private:
  // Implementation-defined.
};

// URL Standard, "basic URL parser", without and with a base URL.
[[nodiscard]] parse_result parse(std::string_view input);
[[nodiscard]] parse_result parse(std::string_view input, const url& base);

}  // namespace qelto::url
