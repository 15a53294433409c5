// The grant table of the page bridge: which commands page scripts may call, from which pages,
// windows and web views. Every call that no grant covers is refused. The table is empty: no
// page, built-in or hosted, may call any command.
#pragma once

#include <array>
#include <string_view>

namespace qelto::config {

// The services whose commands the bridge knows. A service command's name is the service's name,
// the separator, then the command's own name: "window.close".
inline constexpr std::array<std::string_view, 10> bridge_services{
    "app", "event", "image", "menu", "path", "resource", "tray", "webview", "window", "opener",
};
inline constexpr char service_separator = '.';

// Where a calling page comes from: a built-in page of the local origin, or any other address.
enum class page_origin_kind { local, remote, unknown };

struct grant {
  std::string_view command;
  bool local_pages;                // applies to the built-in pages
  bool remote_pages;               // applies to every other page address
  std::string_view window_label;   // exact label of the calling window
  std::string_view webview_label;  // exact label of the calling web view
};

// Links meant for a new window reach the new-window hook instead of a page-side command, so no
// page needs a grant.
inline constexpr std::array<grant, 0> grants{};

}  // namespace qelto::config
