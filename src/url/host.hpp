// URL Standard, "Hosts (domains and IP addresses)": the host parser and the host serializer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "src/url/url.hpp"

namespace qelto::url {

struct ipv4_address {
  std::uint32_t value;
};
struct ipv6_address {
  std::array<std::uint16_t, 8> pieces;
};
// An ASCII domain (the output of domain to ASCII); views the host parser's storage.
struct domain_name {
  std::string_view ascii;
};
// An opaque host, already percent-encoded; views the host parser's storage.
struct opaque_host {
  std::string_view text;
};
struct empty_host {};

using host = std::variant<domain_name, ipv4_address, ipv6_address, opaque_host, empty_host>;

// What the host parser returns: a host, or failure with the validation error's name.
using host_or_failure = std::variant<host, failure>;

// URL Standard, "host parser" (input, isOpaque). A domain or opaque host views `storage`, which
// it overwrites; `scratch` holds the percent-decoded input.
[[nodiscard]] host_or_failure parse_host(std::string_view input, bool is_opaque,
                                         std::string& storage, std::string& scratch);

// URL Standard, "host serializer", appended to `output`.
void append_serialized_host(const host& host_value, std::string& output);

// URL Standard, "IPv4 parser" and "ends in a number checker" (exposed for the tests).
[[nodiscard]] bool ends_in_a_number(std::string_view input);
[[nodiscard]] std::variant<ipv4_address, failure> parse_ipv4(std::string_view input);
// URL Standard, "IPv6 parser": input is the text between "[" and "]".
[[nodiscard]] std::variant<ipv6_address, failure> parse_ipv6(std::string_view input);

}  // namespace qelto::url
