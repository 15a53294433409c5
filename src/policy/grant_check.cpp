/*
 * Decides whether a page may call a bridge command. The page's address is first reduced to an
 * origin kind, and the command, that kind and the window and web view labels are then matched
 * against a table of grants. Whatever no row covers is refused.
 */
#include "src/policy/grant_check.hpp"

#include <algorithm>

#include "config/local_origin.hpp"
#include "src/url/url.hpp"

namespace qelto::policy {

config::page_origin_kind page_origin_of(std::string_view page_address) {
  const url::parse_result page = url::parse(page_address);
  if (!page) return config::page_origin_kind::unknown;
  // Either match is enough: the local host counts under any scheme, and the local scheme with any
  // host.
  if (page.value().scheme() == config::local_page_scheme ||
      page.value().host_text() == config::local_page_host) {
    return config::page_origin_kind::local;
  }
  return config::page_origin_kind::remote;
}

bool is_service_command(std::string_view command) {
  const auto separator = command.find(config::service_separator);
  // A name without a separator, or with nothing after it, is not a service command.
  if (separator == std::string_view::npos || separator + 1 == command.size()) return false;
  const std::string_view service = command.substr(0, separator);
  return std::find(config::bridge_services.begin(), config::bridge_services.end(), service) !=
         config::bridge_services.end();
}

namespace {

bool covers_page(const config::grant& grant, config::page_origin_kind page) {
  switch (page) {
    case config::page_origin_kind::local:
      return grant.local_pages;
    case config::page_origin_kind::remote:
      return grant.remote_pages;
    case config::page_origin_kind::unknown:
      // An address that did not parse is covered by no grant, whatever its flags.
      return false;
  }
  return false;
}

}  // namespace

grant_decision check_grant(std::string_view command, config::page_origin_kind page,
                           std::string_view window_label, std::string_view webview_label,
                           std::span<const config::grant> table) {
  // Checked before the table, so an unknown service reads "not found" even if a row names it.
  if (!is_service_command(command)) {
    return call_refusal{"Command " + std::string(command) + " not found"};
  }
  for (const config::grant& grant : table) {
    // One row must match on all four points; partial matches in different rows do not add up.
    if (grant.command == command && covers_page(grant, page) &&
        grant.window_label == window_label && grant.webview_label == webview_label) {
      return granted_call{std::string(command)};
    }
  }
  return call_refusal{"Command " + std::string(command) + " not allowed by ACL"};
}

}  // namespace qelto::policy
