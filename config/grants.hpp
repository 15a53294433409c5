// The grant table of the page bridge: which commands page scripts may call, from which pages,
// windows and web views, and with which arguments. Every call that no grant covers is refused.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "config/navigation_lists.hpp"

namespace qelto::config {

// The services whose commands the bridge knows. A service command's name is the service's name,
// the separator, then the command's own name: "opener.open_url".
inline constexpr std::array<std::string_view, 10> bridge_services{
    "app", "event", "image", "menu", "path", "resource", "tray", "webview", "window", "opener",
};
inline constexpr char service_separator = '.';

// The system opener's command that opens an address with the system's default handler.
inline constexpr std::string_view open_url_command = "opener.open_url";
// Its one argument: the address text.
inline constexpr std::string_view open_url_argument = "url";

// Where a calling page comes from: a built-in page of the local origin, or any other address.
enum class page_origin_kind { local, remote, unknown };

struct grant {
  std::string_view command;
  bool local_pages;                // applies to the built-in pages
  bool remote_pages;               // applies to every other page address
  std::string_view window_label;   // exact label of the calling window
  std::string_view webview_label;  // exact label of the calling web view
  // Scope: the schemes the `url` argument may have once parsed.
  std::span<const std::string_view> url_schemes;
};

// Exactly one grant: the main window's pages, local and hosted, may hand an address of a
// hand-off scheme to the system. Navigating there would hand the same address over anyway, so
// no page gains a power it lacks.
inline constexpr std::array<grant, 1> grants{
    grant{
        .command = open_url_command,
        .local_pages = true,
        .remote_pages = true,
        .window_label = "main",
        .webview_label = "main",
        .url_schemes = handoff_schemes,
    },
};

}  // namespace qelto::config
