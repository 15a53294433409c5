/*
 * Cuts a locale name apart from its right end: the modifier after "@" first, then the codeset
 * after ".", then the territory after the first "_". The pieces that pass their checks are joined
 * again in tag order: language, script, region, variant. The list function runs this on each name,
 * skips empty results and repeats, and adds one fallback tag if nothing is left, so its result is
 * never empty.
 */
#include "src/values/language_tag.hpp"

#include <algorithm>
#include <array>

#include "src/text/ascii.hpp"

namespace qelto::values {
namespace {

constexpr std::string_view fallback_tag = "en-US";

// An empty part fails here, although std::all_of alone would accept it.
bool all_of(std::string_view part, bool (*test)(char)) {
  return !part.empty() && std::all_of(part.begin(), part.end(), test);
}

bool is_alpha(char c) {
  return text::is_ascii_alpha(c);
}
bool is_digit(char c) {
  return text::is_ascii_digit(c);
}

struct modifier_subtag {
  std::string_view modifier;
  std::string_view subtag;
  bool is_script;  // else a variant, after the region
};

// The modifiers glibc's locales use that name a script (ISO 15924) or a registered variant.
constexpr std::array<modifier_subtag, 4> modifier_subtags = {{
    {"latin", "Latn", true},
    {"cyrillic", "Cyrl", true},
    {"devanagari", "Deva", true},
    {"valencia", "valencia", false},
}};

}  // namespace

std::string language_tag(std::string_view locale_name) {
  std::string_view modifier;
  if (const auto at = locale_name.find('@'); at != std::string_view::npos) {
    modifier = locale_name.substr(at + 1);
    locale_name = locale_name.substr(0, at);
  }
  // Without a "." find gives npos and substr keeps the whole name; the "_" search below relies on
  // the same.
  locale_name = locale_name.substr(0, locale_name.find('.'));
  std::string_view language = locale_name.substr(0, locale_name.find('_'));
  std::string_view territory;
  // The sizes differ only when a "_" was found, so the + 1 skips exactly that character.
  if (language.size() < locale_name.size()) territory = locale_name.substr(language.size() + 1);

  // "C" and "POSIX" fail here too: one letter, five letters.
  if (language.size() < 2 || language.size() > 3 || !all_of(language, &is_alpha)) return {};
  std::string tag;
  for (const char c : language) tag += text::ascii_lowercase(c);

  const modifier_subtag* extra = nullptr;
  for (const auto& known : modifier_subtags) {
    if (text::equals_ignoring_ascii_case(known.modifier, modifier)) extra = &known;
  }
  if (extra != nullptr && extra->is_script) tag.append("-").append(extra->subtag);
  if ((territory.size() == 2 && all_of(territory, &is_alpha)) ||
      (territory.size() == 3 && all_of(territory, &is_digit))) {
    tag += '-';
    for (const char c : territory) tag += text::ascii_uppercase(c);
  }
  if (extra != nullptr && !extra->is_script) tag.append("-").append(extra->subtag);
  return tag;
}

std::vector<std::string> preferred_language_tags(std::span<const std::string_view> locale_names) {
  std::vector<std::string> tags;
  for (const std::string_view name : locale_names) {
    std::string tag = language_tag(name);
    // Comparing exact text is enough because language_tag has already normalised the case:
    // "de_DE.UTF-8" and "DE_de" both give "de-DE".
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
      tags.push_back(std::move(tag));
    }
  }
  if (tags.empty()) tags.emplace_back(fallback_tag);
  return tags;
}

}  // namespace qelto::values
