// Fills the brand template: plain substitution of the three placeholders, after checking that
// each brand value is safe where the page inserts it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelto::build {

struct brand_values {
  std::string_view name;    // APP_PRODUCT_NAME: HTML text of the title and the heading
  std::string_view accent;  // APP_ACCENT: a CSS value in two declarations
  std::string_view start;   // APP_START: inside a single-quoted script string
};

// The first rule a value breaks, naming the value and the rule, or nothing when all hold:
// a name free of "<" and "&"; an accent that is one CSS colour; a start address without a
// quote, backslash, line break, "<" or ">" that is an absolute https address.
[[nodiscard]] std::optional<std::string> check_brand_values(const brand_values& brand);

// The template with every "@NAME@", "@ACCENT@" and "@START@" replaced; no other byte changes
// and nothing is escaped.
[[nodiscard]] std::string fill_template(std::string_view template_text, const brand_values& brand);

}  // namespace qelto::build
