// Where the built-in pages live: the web view asks the shell, not the network, for these.
#pragma once

#include <string_view>

namespace qelto::config {

// Scheme of built-in page addresses where the web view serves them through a custom scheme
// (Linux: qelto://qelto.localhost/index.html).
inline constexpr std::string_view local_page_scheme = "qelto";

// Host of built-in page addresses where the web view shows them as http(s) addresses
// (Windows: https://qelto.localhost/index.html).
inline constexpr std::string_view local_page_host = "qelto.localhost";

// The first page of the main window, relative to the local origin.
inline constexpr std::string_view first_page = "index.html";

}  // namespace qelto::config
