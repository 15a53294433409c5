#include "src/policy/navigation_policy.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "config/local_origin.hpp"
#include "config/navigation_lists.hpp"

namespace qelto::policy {

namespace {

// The dot before the domain is checked first: it rejects most hosts without comparing text.
[[gnu::always_inline]] constexpr bool domain_or_subdomain(std::string_view host,
                                                          std::string_view domain) {
  if (host.size() == domain.size()) return host == domain;
  const std::size_t separator = config::label_separator.size();
  if (host.size() <= domain.size() + separator) return false;
  const std::size_t domain_start = host.size() - domain.size();
  return host.substr(domain_start - separator, separator) == config::label_separator &&
         host.substr(domain_start) == domain;
}

}  // namespace

std::string_view home_domain(std::string_view start_host) {
  while (start_host.starts_with(config::home_domain_prefix)) {
    start_host.remove_prefix(config::home_domain_prefix.size());
  }
  return start_host;
}

bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
  return domain_or_subdomain(host, domain);
}

namespace {

// The sign-in host list split at every "," with empty pieces skipped, once, at build time.
constexpr std::size_t sign_in_host_count() {
  std::size_t count = 0;
  std::size_t piece_length = 0;
  for (const char c : config::sign_in_host_list) {
    if (c != config::sign_in_host_separator) {
      ++piece_length;
      continue;
    }
    if (piece_length != 0) ++count;
    piece_length = 0;
  }
  return count + (piece_length != 0 ? 1 : 0);
}

constexpr auto sign_in_host_table = [] {
  std::array<std::string_view, sign_in_host_count()> hosts{};
  std::string_view rest = config::sign_in_host_list;
  std::size_t next = 0;
  while (true) {
    const auto separator = rest.find(config::sign_in_host_separator);
    const std::string_view piece = rest.substr(0, separator);
    if (!piece.empty()) hosts[next++] = piece;
    if (separator == std::string_view::npos) return hosts;
    rest.remove_prefix(separator + 1);
  }
}();

// OPTIMIZATION: the lists are walked with each entry as a constant, so the compiler compares
// against known lengths and bytes instead of looping over memcmp calls. Same order, same result.
template <const auto& list, std::size_t... index>
constexpr bool any_domain_or_subdomain(std::string_view host, std::index_sequence<index...>) {
  return (domain_or_subdomain(host, list[index]) || ...);
}
template <const auto& list, std::size_t... index>
constexpr bool any_equal(std::string_view host, std::index_sequence<index...>) {
  return ((host == list[index]) || ...);
}
template <const auto& list>
constexpr auto indices_of = std::make_index_sequence<std::size(list)>{};

}  // namespace

std::span<const std::string_view> sign_in_hosts() {
  return sign_in_host_table;
}

navigation_rule decide_navigation(const url::url& target, const url::url& start) {
  const std::string_view scheme = target.scheme();
  const std::string_view host = target.host_text();
  // The built-in pages, in either of their address forms.
  if (scheme == config::local_page_scheme) return navigation_rule::local_scheme;
  if (host == config::local_page_host) return navigation_rule::local_host;
  // The start address's origin. Opaque origins equal nothing, so only tuple origins (and blob URLs
  // whose inner URL has one) can pass here.
  if (target.get_origin() == start.get_origin()) return navigation_rule::start_origin;
  // The host lists below are for https only: any other scheme is refused here.
  if (scheme != config::listed_hosts_scheme) return navigation_rule::refused;
  // The home domain and its subdomains, on any port.
  const std::string_view home = home_domain(start.host_text());
  if (!home.empty() && domain_or_subdomain(host, home)) return navigation_rule::home_domain;
  // Each payment domain in turn, with its subdomains.
  if (any_domain_or_subdomain<config::payment_domains>(host, indices_of<config::payment_domains>)) {
    return navigation_rule::payment_domain;
  }
  // Exactly a payment host.
  if (any_equal<config::payment_hosts>(host, indices_of<config::payment_hosts>)) {
    return navigation_rule::payment_host;
  }
  // Exactly one of the sign-in list's pieces.
  if (any_equal<sign_in_host_table>(host, indices_of<sign_in_host_table>)) {
    return navigation_rule::sign_in_host;
  }
  // Nothing let it in.
  return navigation_rule::refused;
}

bool is_allowed(const url::url& target, const url::url& start) {
  return decide_navigation(target, start) != navigation_rule::refused;
}

bool is_allowed_address(std::string_view target, const url::url& start) {
  const url::parse_result parsed = url::parse(target);
  return parsed && is_allowed(parsed.value(), start);
}

std::string_view rule_name(navigation_rule rule) {
  switch (rule) {
    case navigation_rule::local_scheme:
      return "local-scheme";
    case navigation_rule::local_host:
      return "local-host";
    case navigation_rule::start_origin:
      return "start-origin";
    case navigation_rule::home_domain:
      return "home-domain";
    case navigation_rule::payment_domain:
      return "payment-domain";
    case navigation_rule::payment_host:
      return "payment-host";
    case navigation_rule::sign_in_host:
      return "sign-in-host";
    case navigation_rule::refused:
      return "refused";
  }
  return "refused";
}

}  // namespace qelto::policy
