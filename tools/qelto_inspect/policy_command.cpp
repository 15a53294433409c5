// qelto-inspect policy: what the navigation policy does with each address, decided by the
// shell's own hooks against an application handle that only records.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/local_origin.hpp"
#include "config/main_window.hpp"
#include "config/navigation_lists.hpp"
#include "qelto/config/brand_values.hpp"
#include "src/json/writer.hpp"
#include "src/policy/navigation_hooks.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/url/url.hpp"
#include "tools/qelto_inspect/commands.hpp"

namespace qelto::inspect {
namespace {

// Runs addresses through the navigation and new-window hooks and prints each outcome as one JSON
// object a line. policy_command reads the options and parses the start address once, because every
// address is judged against it. address_line then makes fresh recorders, calls the hooks on them
// and reads their flags afterwards, so nothing carries over from one address to the next.
class recording_window final : public web_window {
 public:
  void load_url(std::string_view) override { loaded = true; }
  void restore() override {}
  void show() override {}
  void focus() override {}
  bool loaded = false;
};

class recording_application final : public application_handle {
 public:
  // Only the main window's label finds a window; a hook asking for another one gets null. The
  // pointer is to a member, so it lasts as long as this object.
  web_window* find_window(std::string_view label) override {
    return label == config::main_window::label ? &main_window : nullptr;
  }
  void open_with_system(std::string_view) override { handed_off = true; }
  recording_window main_window;
  bool handed_off = false;
};

// Expects out to begin as a lone "{": at size 1 no comma is written, and from the second member on
// one is. Adding a and then b gives {"a":"x","b":"y"}.
void append_member(std::string& out, std::string_view name, std::string_view text) {
  if (out.size() > 1) out += ',';
  json::append_string(out, name);
  out += ':';
  json::append_string(out, text);
}

// The raw text is neither quoted nor escaped, so it must already be valid JSON, such as null, true
// or an array from json_list.
void append_raw_member(std::string& out, std::string_view name, std::string_view raw) {
  if (out.size() > 1) out += ',';
  json::append_string(out, name);
  out += ':';
  out += raw;
}

template <typename List>
std::string json_list(const List& items) {
  std::string out = "[";
  for (const std::string_view item : items) {
    if (out.size() > 1) out += ',';
    json::append_string(out, item);
  }
  return out + "]";
}

// Only "start" and "home_domain" follow the start address; the other members are the same whatever
// --start says.
std::string lists_line(const url::url& start) {
  std::string out = "{";
  append_member(out, "local_page_scheme", config::local_page_scheme);
  append_member(out, "local_page_host", config::local_page_host);
  append_member(out, "start", start.href());
  append_member(out, "home_domain", policy::home_domain(start.host_text()));
  append_raw_member(out, "payment_domains", json_list(config::payment_domains));
  append_raw_member(out, "payment_hosts", json_list(config::payment_hosts));
  append_raw_member(out, "sign_in_hosts", json_list(policy::sign_in_hosts()));
  return out + "}";
}

std::string address_line(const url::url& start, std::string_view input) {
  const url::parse_result target = url::parse(input);
  // Each hook gets its own recorder. With a shared one, a load made by the first hook would show
  // up as the new-window result.
  recording_application navigation_app;
  const bool proceeds = policy::navigation_hook(navigation_app, start, input);
  recording_application new_window_app;
  policy::new_window_hook(new_window_app, start, input);

  std::string out = "{";
  append_member(out, "input", input);
  if (target) {
    append_member(out, "href", target.value().href());
  } else {
    append_raw_member(out, "href", "null");
  }
  // The test on target comes first because value() needs a successful parse. An unparsable input
  // still gets a full line, with href null and allowed false.
  const std::string_view rule =
      target ? policy::rule_name(policy::decide_navigation(target.value(), start)) : "unparsable";
  append_raw_member(out, "allowed",
                    target && policy::is_allowed(target.value(), start) ? "true" : "false");
  append_member(out, "rule", rule);
  append_member(out, "navigation", proceeds ? "proceed" : "cancel");
  append_member(out, "new_window", new_window_app.main_window.loaded ? "load-in-main" : "refuse");
  // Both hooks hand the same addresses over; either one tells.
  append_member(out, "handoff",
                navigation_app.handed_off || new_window_app.handed_off ? "system" : "none");
  return out + "}";
}

int usage(std::string_view problem) {
  std::cerr << "qelto-inspect policy: " << problem
            << "\nusage: qelto-inspect policy [--start URL] [--lists] [ADDRESS...]\n"
               "       (no ADDRESS and no --lists: one address per line on standard input)\n";
  return 2;
}

}  // namespace

int policy_command(const arguments& args) {
  std::string_view start_text = config::brand::start_address;
  bool lists = false;
  std::vector<std::string_view> addresses;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--start") {
      if (i + 1 == args.size()) return usage("--start needs a URL");
      // Stepping i here consumes the value, so the next pass does not take it for an address. If
      // --start is repeated, the last one counts.
      start_text = args[++i];
    } else if (args[i] == "--lists") {
      lists = true;
    } else if (args[i] == "--") {
      // The + 1 skips the "--" itself. All that follows is an address, even text that begins with
      // "--", so the loop has nothing left to read.
      addresses.insert(addresses.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       args.end());
      break;
    } else if (args[i].starts_with("--")) {
      return usage("unknown option " + std::string(args[i]));
    } else {
      addresses.push_back(args[i]);
    }
  }
  const url::parse_result start = url::parse(start_text);
  if (!start) {
    std::cerr << "qelto-inspect policy: the start address \"" << start_text
              << "\" is not a valid address: " << start.error().name << "\n";
    return 2;
  }

  if (lists) std::cout << lists_line(start.value()) << "\n";
  for (const std::string_view address : addresses) {
    std::cout << address_line(start.value(), address) << "\n";
  }
  // With --lists alone the command must end after the lists line instead of waiting for input.
  if (!lists && addresses.empty()) {
    std::string line;
    while (std::getline(std::cin, line)) {
      // getline strips only the newline, so a line ending in CR LF would otherwise carry the "\r"
      // into the address.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::cout << address_line(start.value(), line) << "\n";
    }
  }
  std::cout.flush();
  // Cancelled or unparsable addresses do not affect the status; 1 means that writing failed. The
  // flush comes first so that an error in buffered output shows in the stream state.
  return std::cout ? 0 : 1;
}

}  // namespace qelto::inspect
