/*
 * Checks how POSIX locale names become language tags and how a list of names becomes a list of
 * preferred tags. Each test is a table run through one function, with no shared state. A name
 * without a usable language gives an empty tag in the first table and disappears from the list in
 * the second.
 */
#include "src/values/language_tag.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using qelto::values::language_tag;
using qelto::values::preferred_language_tags;

// The encoding after the dot is dropped. A modifier after @ can become a script, placed before the
// territory (sr_RS@latin gives sr-Latn-RS), or a variant at the end, as with valencia; euro adds
// nothing.
TEST(LanguageTag, FromLocaleNames) {
  const struct {
    std::string_view locale;
    std::string_view tag;
  } cases[] = {
      {"en_US.UTF-8", "en-US"},
      {"de_DE", "de-DE"},
      {"de", "de"},
      {"fr.UTF-8", "fr"},
      {"pt_BR.ISO-8859-1", "pt-BR"},
      {"es_419", "es-419"},
      {"ast_ES", "ast-ES"},
      {"EN_us", "en-US"},
      {"de_DE@euro", "de-DE"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      // No language: nothing, never a tag that Intl would refuse.
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
      {"e", ""},
      {"english", ""},
      {"de1_DE", ""},
      {"_DE", ""},
      {"d\xc3\xa9_DE", ""},
      // A territory that is not one is left out.
      {"en_USA", "en"},
      {"en_1", "en"},
      {"en_", "en"},
      {"en_U-", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(language_tag(c.locale), c.tag) << c.locale;
}

// The names de_DE.UTF-8 and de_DE both give de-DE, so the second is dropped. The fallback en-US
// appears only when no name gives a tag: C with nl_NL gives nl-NL alone.
TEST(LanguageTag, PreferredListKeepsOrderDropsRepeatsAndFallsBackToEnglish) {
  const struct {
    std::vector<std::string_view> locales;
    std::vector<std::string> tags;
  } cases[] = {
      // As GLib lists LANG=de_DE.UTF-8.
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
      {{"fr_CA", "fr", "en_GB", "en", "C"}, {"fr-CA", "fr", "en-GB", "en"}},
      {{"C.UTF-8", "C"}, {"en-US"}},
      {{"POSIX"}, {"en-US"}},
      {{}, {"en-US"}},
      {{"C", "nl_NL"}, {"nl-NL"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preferred_language_tags(c.locales), c.tags) << c.locales.size();
  }
}

}  // namespace
