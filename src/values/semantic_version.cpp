/*
 * Splits a version text at its first "+" and then at the first "-" before it, checks the build
 * metadata and the pre-release as dot-separated identifiers, and reads what remains as three
 * numbers. The helpers return a reason text on failure, which the parser wraps in the error type.
 * The first failure ends the parse, in the order build metadata, pre-release, core, so a text with
 * several faults reports only one.
 */
#include "src/values/semantic_version.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "src/text/ascii.hpp"

namespace qelto::values {
namespace {

using text::is_ascii_digit;

// <identifier character> ::= <digit> | <letter> | "-"
bool is_identifier_character(char c) {
  return text::is_ascii_alphanumeric(c) || c == '-';
}

// True for an empty text, so both callers rule that out first.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// <numeric identifier> ::= "0" | <positive digit> [<digits>]; the reason on failure.
std::variant<std::uint64_t, std::string> parse_numeric_identifier(std::string_view text,
                                                                  std::string_view what) {
  if (text.empty()) return std::string(what) + " version is empty";
  if (!all_digits(text)) return std::string(what) + " version is not a number";
  if (text.size() > 1 && text.front() == '0') {
    return std::string(what) + " version has a leading zero";
  }
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since the product could wrap. With value 1844674407370955161,
    // digit 5 passes and gives exactly the 64-bit maximum; digit 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (max - digit) / 10) return std::string(what) + " version does not fit in 64 bits";
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers of <identifier character>s, none empty. Pre-release identifiers
// made only of digits must not have a leading zero; build identifiers may.
std::optional<std::string> check_dot_separated(std::string_view text, std::string_view what,
                                               bool numeric_without_leading_zero) {
  if (text.empty()) return std::string(what) + " is empty";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view identifier =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Also catches a trailing dot: for "a." the second round starts at the end of the text, where
    // substr is still valid and gives an empty identifier.
    if (identifier.empty()) return std::string(what) + " has an empty identifier";
    for (const char c : identifier) {
      if (!is_identifier_character(c)) {
        return std::string(what) + " has a character other than [0-9A-Za-z-]";
      }
    }
    // With the flag set, "0" and "01a" pass but "01" is refused.
    if (numeric_without_leading_zero && identifier.size() > 1 && identifier.front() == '0' &&
        all_digits(identifier)) {
      return std::string(what) + " has a numeric identifier with a leading zero";
    }
    if (dot == std::string_view::npos) return std::nullopt;
    start = dot + 1;
  }
}

}  // namespace

semantic_version_result parse_semantic_version(std::string_view text) {
  semantic_version version;

  // <valid semver> ::= <version core> ["-" <pre-release>] ["+" <build>]
  const std::size_t plus = text.find('+');
  // The build metadata must come off first because it may contain "-": in "1.0.0+a-b" the hyphen
  // would otherwise be taken for the start of a pre-release.
  if (plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (auto reason = check_dot_separated(build, "build metadata", false)) {
      return semantic_version_error{*std::move(reason)};
    }
    version.build_metadata = build;
    text = text.substr(0, plus);
  }
  // The first hyphen is the separator, as the core cannot contain one; later ones belong to the
  // pre-release, so "1.0.0-a-b" gives "a-b".
  const std::size_t hyphen = text.find('-');
  if (hyphen != std::string_view::npos) {
    const std::string_view pre_release = text.substr(hyphen + 1);
    if (auto reason = check_dot_separated(pre_release, "pre-release", true)) {
      return semantic_version_error{*std::move(reason)};
    }
    version.pre_release = pre_release;
    text = text.substr(0, hyphen);
  }

  // <version core> ::= <major> "." <minor> "." <patch>
  const std::size_t first_dot = text.find('.');
  const std::size_t second_dot =
      first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) {
    return semantic_version_error{"version core is not major.minor.patch"};
  }
  const std::string_view parts[] = {text.substr(0, first_dot),
                                    text.substr(first_dot + 1, second_dot - first_dot - 1),
                                    text.substr(second_dot + 1)};
  constexpr std::string_view names[] = {"major", "minor", "patch"};
  // Same order as parts and names, because the loop uses one index for all three.
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_numeric_identifier(parts[i], names[i]);
    if (auto* reason = std::get_if<std::string>(&number)) {
      return semantic_version_error{std::move(*reason)};
    }
    *fields[i] = std::get<std::uint64_t>(number);
  }
  return version;
}

}  // namespace qelto::values
