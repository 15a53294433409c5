/*
 * Checks the brand values and inserts them into the page text. The checks carry the whole burden
 * of keeping the page intact, because the filling step copies values unchanged and does not call
 * them itself; a caller has to run check_brand_values first and stop if it returns a message.
 */
#include "build/template_fill.hpp"

#include <array>

#include "build/css_colour.hpp"
#include "src/text/ascii.hpp"

namespace qelto::build {
namespace {

std::string quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

// "https://" then a non-empty host (up to "/", "?" or "#"), with no white space or control
// character anywhere.
bool is_absolute_https_address(std::string_view address) {
  for (const char c : address) {
    // Without the cast, bytes above 0x7F would be negative where char is signed and would be
    // refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  constexpr std::string_view scheme = "https://";
  if (!text::starts_with_ignoring_ascii_case(address, scheme)) return false;
  const std::string_view after = address.substr(scheme.size());
  const std::size_t host_end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, host_end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const std::string_view host = authority.substr(0, authority.find(':'));
  return !host.empty();
}

}  // namespace

std::optional<std::string> check_brand_values(const brand_values& brand) {
  if (brand.name.find_first_of("<&") != std::string_view::npos) {
    return "APP_PRODUCT_NAME " + quoted(brand.name) +
           " must be free of markup characters (\"<\", \"&\"): it is inserted as HTML text";
  }
  if (!is_one_css_colour(brand.accent)) {
    return "APP_ACCENT " + quoted(brand.accent) +
           " must be one CSS colour (such as #1c1917, a colour name, rgb() or hsl()): it is "
           "inserted as a CSS value";
  }
  // The tests on the start address run from specific to general, so that a quote or "<" is
  // reported by its own rule before the address form is judged.
  if (brand.start.find_first_of("'\"\\\n\r") != std::string_view::npos) {
    return "APP_START " + quoted(brand.start) +
           " must contain no quote, backslash or line break: it is inserted in a quoted script "
           "string";
  }
  // The HTML parser ends a script element at "</script" before the script itself is read, so a
  // quoted string does not protect the rest of the page; "<!--" changes how the element ends.
  if (brand.start.find_first_of("<>") != std::string_view::npos) {
    return "APP_START " + quoted(brand.start) +
           " must contain no \"<\" or \">\": it is inserted in a script element, which "
           "\"</script>\" would end early and leave the page blank";
  }
  if (!is_absolute_https_address(brand.start)) {
    return "APP_START " + quoted(brand.start) +
           " must be an absolute https address (https://host...)";
  }
  return std::nullopt;
}

std::string fill_template(std::string_view template_text, const brand_values& brand) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> placeholders = {{
      {"@NAME@", brand.name},
      {"@ACCENT@", brand.accent},
      {"@START@", brand.start},
  }};
  std::string page;
  page.reserve(template_text.size() + 128);
  std::size_t i = 0;
  // A single pass over the template: inserted text is never scanned again, so a name that contains
  // "@START@" appears literally. An "@" that begins no placeholder is copied like any other byte.
  while (i < template_text.size()) {
    bool replaced = false;
    for (const auto& [placeholder, value] : placeholders) {
      if (template_text.substr(i).starts_with(placeholder)) {
        page.append(value);
        i += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) page.push_back(template_text[i++]);
  }
  return page;
}

}  // namespace qelto::build
