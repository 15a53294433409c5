// qelto-inspect url: what the shell's URL parser makes of each input, one JSON object a line.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "src/json/reader.hpp"
#include "src/json/value.hpp"
#include "src/json/writer.hpp"
#include "src/url/url.hpp"
#include "tools/qelto_inspect/commands.hpp"

namespace qelto::inspect {

namespace {

// Parses URL text and prints each result as one JSON object, holding either the URL's parts or the
// name of the failure. url_command reads all options before any input, so --base applies to inputs
// on either side of it. It then follows one of three paths: inputs from the arguments, plain
// lines, or JSON lines that may bring their own base. All of them end in describe. A URL that does
// not parse is a result like any other and leaves the exit status at 0.
void append_member(std::string& line, std::string_view name, std::string_view text) {
  line.push_back(line.size() == 1 ? ' ' : ',');
  // The size is taken after the push above. The first member turns "{" into "{ ", size 2, and gets
  // no second space; later ones are longer and get ", ".
  if (line.size() > 2) line.push_back(' ');
  json::append_string(line, name, json::control_escapes::short_forms);
  line.append(": ");
  json::append_string(line, text, json::control_escapes::short_forms);
}

// {"input", "href", "origin", "protocol", ...} for a parsed URL, {"input", "failure"} otherwise.
std::string describe(std::string_view input, const url::parse_result& result) {
  std::string line = "{";
  append_member(line, "input", input);
  if (!result.ok()) {
    append_member(line, "failure", result.error().name);
  } else {
    const url::url& parsed = result.value();
    append_member(line, "href", parsed.href());
    append_member(line, "origin", parsed.get_origin().serialize());
    append_member(line, "protocol", parsed.protocol());
    append_member(line, "username", parsed.username());
    append_member(line, "password", parsed.password());
    append_member(line, "host", parsed.host());
    append_member(line, "hostname", parsed.hostname());
    append_member(line, "port", parsed.port());
    append_member(line, "pathname", parsed.pathname());
    append_member(line, "search", parsed.search());
    append_member(line, "hash", parsed.hash());
  }
  line.append(" }");
  return line;
}

// Without a base, a relative input such as "a/b" has nothing to resolve against and fails to
// parse.
url::parse_result parse_with(std::string_view input, const std::optional<url::url>& base) {
  return base ? url::parse(input, *base) : url::parse(input);
}

void print_usage() {
  std::fputs(
      "usage: qelto-inspect url [--base URL] [INPUT...]\n"
      "       qelto-inspect url --json [--base URL]  < lines of {\"input\": ..., \"base\": ...}\n"
      "Without INPUT, reads one input a line from standard input.\n",
      stderr);
}

}  // namespace

int url_command(const arguments& args) {
  bool json_lines = false;
  std::optional<url::url> base;
  std::vector<std::string_view> inputs;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // After the first "--" every argument is an input, so "-- --json" parses the text "--json",
    // and a second "--" is an input too.
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--json") {
      json_lines = true;
    } else if (!options_done && arg == "--base") {
      if (i + 1 == args.size()) {
        print_usage();
        return 2;
      }
      // Parsed at once, so a bad base ends the command before any input is described. A repeated
      // --base replaces the earlier one.
      url::parse_result parsed = url::parse(args[++i]);
      if (!parsed.ok()) {
        std::fprintf(stderr, "qelto-inspect url: the base does not parse: %.*s\n",
                     static_cast<int>(parsed.error().name.size()), parsed.error().name.data());
        return 2;
      }
      base = std::move(parsed).value();
    } else if (!options_done && arg.size() > 1 && arg.substr(0, 2) == "--") {
      // Unknown options end up here. A lone "-" does not, and counts as an input.
      print_usage();
      return 2;
    } else {
      inputs.push_back(arg);
    }
  }
  if (json_lines && !inputs.empty()) {
    print_usage();
    return 2;
  }

  for (const std::string_view input : inputs) {
    std::cout << describe(input, parse_with(input, base)) << '\n';
  }
  // Inputs given as arguments leave standard input unread.
  if (!inputs.empty()) return 0;

  int status = 0;
  std::string line;
  for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // In plain mode an empty line is an input of its own and gets an object; only JSON mode skips
    // blank lines.
    if (!json_lines) {
      std::cout << describe(line, parse_with(line, base)) << '\n';
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const json::read_result read =
        json::read(line, {.lone_surrogates = json::lone_surrogate_escapes::replace});
    std::string error;
    if (!read.parsed) {
      error = std::string(read.error) + " at offset " + std::to_string(read.offset);
    }
    const std::optional<json::value>& object = read.parsed;
    const json::value* input = object ? object->find("input") : nullptr;
    const json::value* line_base = object ? object->find("base") : nullptr;
    // The checks run from the outside in, and the error.empty() guards below keep the first fault:
    // [1] is reported as "not an object", not as lacking "input". Past these checks, input is a
    // non-null string.
    if (object && object->get_if<json::object>() == nullptr) error = "not an object";
    if (error.empty() && (input == nullptr || !input->is_string())) error = "no string \"input\"";
    if (error.empty() && line_base != nullptr && !line_base->is_null() && !line_base->is_string()) {
      error = "\"base\" is neither a string nor null";
    }
    if (!error.empty()) {
      std::cerr << "qelto-inspect url: line " << number << ": " << error << '\n';
      // A faulty line prints no object, but the lines after it are still handled; the status stays
      // 1 to the end.
      status = 1;
      continue;
    }
    // The line's own base, when it has one, replaces --base; a base that does not parse makes
    // the input fail with the base's fault, as the URL constructor does.
    if (line_base == nullptr || line_base->is_null()) {
      // A null "base" counts as absent, so --base applies if it was given.
      std::cout << describe(input->as_string(), parse_with(input->as_string(), base)) << '\n';
      continue;
    }
    const url::parse_result parsed_base = url::parse(line_base->as_string());
    if (!parsed_base.ok()) {
      std::cout << describe(input->as_string(), parsed_base) << '\n';
      continue;
    }
    std::cout << describe(input->as_string(), url::parse(input->as_string(), parsed_base.value()))
              << '\n';
  }
  return status;
}

}  // namespace qelto::inspect
