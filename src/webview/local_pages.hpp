// Addresses of the built-in pages, which the web view asks the shell for instead of the network.
// Linux serves them under a scheme of the shell's own, Windows as https addresses of the local
// page host; the form is the same.
#pragma once

#include <string>
#include <string_view>

#include "config/local_origin.hpp"

namespace qelto {

// "<scheme>://<local page host>/<page>", e.g. qelto://qelto.localhost/index.html.
[[nodiscard]] inline std::string local_page_address(std::string_view scheme,
                                                    std::string_view page) {
  std::string address;
  address.reserve(scheme.size() + 4 + config::local_page_host.size() + page.size());
  address.append(scheme).append("://").append(config::local_page_host).append("/").append(page);
  return address;
}

}  // namespace qelto
