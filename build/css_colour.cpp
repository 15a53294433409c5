/*
 * Decides whether a text is exactly one CSS colour by checking its form; no colour is computed and
 * no numeric range is tested, so rgb(999 0 0) passes. A hex colour is settled on the text as
 * given, while everything else is lowercased once and compared with lower-case words from then on.
 * What is not a keyword must be a call of one of four functions: its inside is split into
 * components and an optional alpha, each is classified by its unit, and the units are held against
 * the rules for that function and separator style.
 */
#include "build/css_colour.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "src/text/ascii.hpp"

namespace qelto::build {
namespace {

// CSS Color 4, named colours, plus the two colour keywords.
constexpr std::array<std::string_view, 150> colour_keywords = {
    "aliceblue",
    "antiquewhite",
    "aqua",
    "aquamarine",
    "azure",
    "beige",
    "bisque",
    "black",
    "blanchedalmond",
    "blue",
    "blueviolet",
    "brown",
    "burlywood",
    "cadetblue",
    "chartreuse",
    "chocolate",
    "coral",
    "cornflowerblue",
    "cornsilk",
    "crimson",
    "cyan",
    "darkblue",
    "darkcyan",
    "darkgoldenrod",
    "darkgray",
    "darkgreen",
    "darkgrey",
    "darkkhaki",
    "darkmagenta",
    "darkolivegreen",
    "darkorange",
    "darkorchid",
    "darkred",
    "darksalmon",
    "darkseagreen",
    "darkslateblue",
    "darkslategray",
    "darkslategrey",
    "darkturquoise",
    "darkviolet",
    "deeppink",
    "deepskyblue",
    "dimgray",
    "dimgrey",
    "dodgerblue",
    "firebrick",
    "floralwhite",
    "forestgreen",
    "fuchsia",
    "gainsboro",
    "ghostwhite",
    "gold",
    "goldenrod",
    "gray",
    "green",
    "greenyellow",
    "grey",
    "honeydew",
    "hotpink",
    "indianred",
    "indigo",
    "ivory",
    "khaki",
    "lavender",
    "lavenderblush",
    "lawngreen",
    "lemonchiffon",
    "lightblue",
    "lightcoral",
    "lightcyan",
    "lightgoldenrodyellow",
    "lightgray",
    "lightgreen",
    "lightgrey",
    "lightpink",
    "lightsalmon",
    "lightseagreen",
    "lightskyblue",
    "lightslategray",
    "lightslategrey",
    "lightsteelblue",
    "lightyellow",
    "lime",
    "limegreen",
    "linen",
    "magenta",
    "maroon",
    "mediumaquamarine",
    "mediumblue",
    "mediumorchid",
    "mediumpurple",
    "mediumseagreen",
    "mediumslateblue",
    "mediumspringgreen",
    "mediumturquoise",
    "mediumvioletred",
    "midnightblue",
    "mintcream",
    "mistyrose",
    "moccasin",
    "navajowhite",
    "navy",
    "oldlace",
    "olive",
    "olivedrab",
    "orange",
    "orangered",
    "orchid",
    "palegoldenrod",
    "palegreen",
    "paleturquoise",
    "palevioletred",
    "papayawhip",
    "peachpuff",
    "peru",
    "pink",
    "plum",
    "powderblue",
    "purple",
    "rebeccapurple",
    "red",
    "rosybrown",
    "royalblue",
    "saddlebrown",
    "salmon",
    "sandybrown",
    "seagreen",
    "seashell",
    "sienna",
    "silver",
    "skyblue",
    "slateblue",
    "slategray",
    "slategrey",
    "snow",
    "springgreen",
    "steelblue",
    "tan",
    "teal",
    "thistle",
    "tomato",
    "turquoise",
    "violet",
    "wheat",
    "white",
    "whitesmoke",
    "yellow",
    "yellowgreen",
    "transparent",
    "currentcolor",
};

// The numeric value is dropped after parsing, because the rules in is_colour_function depend on
// the kind alone.
enum class unit { none_keyword, number, percentage, angle };

// One component: "none", a CSS number, or a number with "%" or an angle unit.
std::optional<unit> component_unit(std::string_view token) {
  if (token == "none") return unit::none_keyword;
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  // Marks where the digits begin, so that a lone sign such as "+" counts as having none. ".5"
  // still passes, because the fraction sets the flag instead.
  const std::size_t integer_start = i;
  while (i < token.size() && text::is_ascii_digit(token[i])) ++i;
  bool digits = i > integer_start;
  if (i < token.size() && token[i] == '.') {
    // A point needs a digit after it: "1.5" goes on, "1." is refused.
    const std::size_t fraction_start = ++i;
    while (i < token.size() && text::is_ascii_digit(token[i])) ++i;
    if (i == fraction_start) return std::nullopt;
    digits = true;
  }
  if (!digits) return std::nullopt;
  // The exponent is consumed only if a digit follows. In "1e3" i moves to the end and leaves a
  // plain number; in "1em" j finds no digit, i stays on the "e", and the suffix "em" is refused
  // below.
  if (i < token.size() && token[i] == 'e' && i + 1 < token.size()) {
    std::size_t j = i + 1;
    if (token[j] == '+' || token[j] == '-') ++j;
    const std::size_t exponent_start = j;
    while (j < token.size() && text::is_ascii_digit(token[j])) ++j;
    if (j > exponent_start) i = j;
  }
  const std::string_view suffix = token.substr(i);
  if (suffix.empty()) return unit::number;
  if (suffix == "%") return unit::percentage;
  if (suffix == "deg" || suffix == "rad" || suffix == "grad" || suffix == "turn") {
    return unit::angle;
  }
  return std::nullopt;
}

struct arguments {
  std::vector<std::string> components;
  // Kept out of components, so that their count is three with or without an alpha.
  std::optional<std::string> alpha;
  // Marks the stricter comma syntax, in which is_colour_function refuses "none" and limits the
  // units further.
  bool commas = false;
};

// Splits the text between the parentheses; nothing when the separators are mixed or misplaced.
std::optional<arguments> split_arguments(std::string_view inside) {
  arguments result;
  std::string token;
  std::vector<char> separators;  // ',' or '/' between tokens, ' ' for white space alone
  std::vector<std::string> tokens;
  // The separator seen since the last token, or 0. Holding it until the next token is stored
  // absorbs the white space around it: "1 , 2" records one ',' and no ' '.
  char pending = 0;
  auto flush = [&] {
    if (token.empty()) return;
    // Nothing is recorded before the first token, so separators stays one entry shorter than
    // tokens.
    if (!tokens.empty()) separators.push_back(pending == 0 ? ' ' : pending);
    tokens.push_back(token);
    token.clear();
    pending = 0;
  };
  for (const char c : inside) {
    if (c == ' ' || c == '\t' || c == '\n') {
      flush();
    } else if (c == ',' || c == '/') {
      flush();
      // Refuses a doubled separator ("1,,2") and a leading one (",1"). The flush has to come
      // first, since it stores the token that ends here and clears the separator in front of it.
      if (pending != 0 || tokens.empty()) return std::nullopt;
      pending = c;
    } else {
      token.push_back(c);
    }
  }
  flush();
  // Refuses a trailing separator ("1,2,3,") and an inside that is empty or only white space.
  if (pending != 0 || tokens.empty()) return std::nullopt;

  const bool all_commas =
      std::all_of(separators.begin(), separators.end(), [](char s) { return s == ','; });
  // all_of holds for an empty list, so a single token needs the second test to be kept out of the
  // comma syntax; it ends at the final refusal.
  if (all_commas && !separators.empty()) {
    result.commas = true;
    // Only a fourth value is taken as alpha. With two or five values they all stay in components,
    // and the caller's size check refuses them.
    if (tokens.size() == 4) {
      result.alpha = tokens.back();
      tokens.pop_back();
    }
    result.components = tokens;
    return result;
  }
  // Space syntax: "a b c" or "a b c / alpha".
  if (separators.size() >= 2 && separators[0] == ' ' && separators[1] == ' ') {
    // Four tokens need the slash last: "1 2 3 / 0.5" records ' ', ' ', '/', while "1 2 3 4"
    // records three spaces and is refused.
    if (separators.size() == 3 && separators[2] == '/') {
      result.alpha = tokens.back();
      tokens.pop_back();
    } else if (separators.size() != 2) {
      return std::nullopt;
    }
    result.components = tokens;
    return result;
  }
  return std::nullopt;
}

// Expects one of the four lower-case names; any name other than rgb or rgba is judged by the hsl
// rules.
bool is_colour_function(std::string_view name, std::string_view inside) {
  const auto args = split_arguments(inside);
  if (!args || args->components.size() != 3) return false;
  std::vector<unit> units;
  for (const auto& component : args->components) {
    const auto u = component_unit(component);
    if (!u || (args->commas && *u == unit::none_keyword)) return false;
    units.push_back(*u);
  }
  if (args->alpha) {
    const auto u = component_unit(*args->alpha);
    if (!u || *u == unit::angle || (args->commas && *u == unit::none_keyword)) return false;
  }
  const bool rgb = name == "rgb" || name == "rgba";
  for (std::size_t i = 0; i < 3; ++i) {
    const unit u = units[i];
    // With commas, hsl(120, 50%, 50%) passes and hsl(120, 50, 50) does not, but hsl(120 50 50)
    // passes because the space syntax also takes plain numbers there.
    if (rgb) {
      if (u == unit::angle) return false;
    } else if (i == 0) {
      if (u == unit::percentage) return false;  // hue: a number or an angle
    } else if (u == unit::angle || (args->commas && u != unit::percentage)) {
      return false;  // saturation and lightness
    }
  }
  // The comma syntax of rgb() takes three numbers or three percentages, not a mix.
  if (rgb && args->commas && !(units[0] == units[1] && units[1] == units[2])) return false;
  return true;
}

}  // namespace

bool is_one_css_colour(std::string_view text) {
  // The front() and back() calls below need at least one character.
  if (text.empty()) return false;
  if (text.front() == '#') {
    const std::string_view digits = text.substr(1);
    const std::size_t n = digits.size();
    return (n == 3 || n == 4 || n == 6 || n == 8) &&
           std::all_of(digits.begin(), digits.end(), text::is_ascii_hex_digit);
  }
  // This copy must outlive name and inside, which are views into it.
  std::string lower(text);
  text::ascii_lowercase_in_place(lower.data(), lower.size());
  if (std::find(colour_keywords.begin(), colour_keywords.end(), lower) != colour_keywords.end()) {
    return true;
  }
  const std::size_t open = lower.find('(');
  if (open == std::string::npos || lower.back() != ')') return false;
  const std::string_view name = std::string_view(lower).substr(0, open);
  if (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla") return false;
  // For "rgb(1 2 3)" the size is 10 and open is 3, so the view starts at 4 and has 10 - 3 - 2 = 5
  // characters. The length cannot wrap, because the last character is a ")" that comes after the
  // "(".
  const std::string_view inside = std::string_view(lower).substr(open + 1, lower.size() - open - 2);
  // Refuses nested calls such as calc() and two colours in a row, whose outer parentheses would
  // otherwise look like one call.
  if (inside.find_first_of("()") != std::string_view::npos) return false;
  return is_colour_function(name, inside);
}

}  // namespace qelto::build
