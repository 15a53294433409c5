// The page's preferred languages as BCP 47 tags (RFC 5646), from the locale names the C library
// and GLib use ("language[_territory][.codeset][@modifier]").
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelto::values {

// The tag for one locale name: "de_DE.UTF-8" gives "de-DE", "sr_RS@latin" gives "sr-Latn-RS",
// "ca_ES@valencia" gives "ca-ES-valencia". Empty for "C" and "POSIX", which name no language, and
// for a name whose language part is not two or three letters: every tag given is one that
// ECMA-402 accepts. A territory that is neither two letters nor three digits is left out, as is
// a modifier that names no script or variant.
[[nodiscard]] std::string language_tag(std::string_view locale_name);

// The tags of `locale_names`, most wanted first, without repeats; "en-US" when none names a
// language (a bare "C" or "POSIX" locale).
[[nodiscard]] std::vector<std::string> preferred_language_tags(
    std::span<const std::string_view> locale_names);

}  // namespace qelto::values
