/*
 * Checks that hex text is read as one number whose low 24 bits give red, green and blue, and that
 * text which cannot be read gives white. Alpha is 255 either way. A separate test covers a view
 * that ends inside a longer buffer.
 */
#include "src/values/parse_color.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// A failure has no marker of its own: "#FFFFFFFF" is read successfully and gives the same white.
struct colour_case {
  std::string_view text;
  int red, green, blue;
};

constexpr int alpha_opaque = 255;

TEST(ParseColor, ReadsHexTextOrGivesWhite) {
  // Digits count from the right, so "#FF" is 0x0000FF and sets only blue. One plus sign may follow
  // the hash, but a second one is an error.
  const colour_case cases[] = {
      {"#EEF3F8", 238, 243, 248},
      {"EEF3F8", 238, 243, 248},
      {"##EEF3F8", 238, 243, 248},
      {"#+EEF3F8", 238, 243, 248},
      {"#eef3f8", 238, 243, 248},
      {"#1c1917", 0x1c, 0x19, 0x17},
      {"#000000", 0, 0, 0},
      {"#FF", 0, 0, 255},
      {"#12EEF3F8", 238, 243, 248},         // bits 24 to 31 are ignored
      {"0000000000EEF3F8", 238, 243, 248},  // leading zeros are not significant
      {"#FFFFFFFF", 255, 255, 255},
      // Failures: white.
      {"", 255, 255, 255},
      {"#", 255, 255, 255},
      {"+", 255, 255, 255},
      {"#+", 255, 255, 255},
      {"++EEF3F8", 255, 255, 255},
      {"-1", 255, 255, 255},
      {"#-EEF3F8", 255, 255, 255},
      {"G", 255, 255, 255},
      {"#EEF3FG", 255, 255, 255},
      {"#EEF3F8 ", 255, 255, 255},
      {" #EEF3F8", 255, 255, 255},
      {"#EE#F3F8", 255, 255, 255},
      {"0x10", 255, 255, 255},
      {"#100000000", 255, 255, 255},  // nine significant digits: too large for 32 bits
      {"#1EEF3F800", 255, 255, 255},
  };
  for (const auto& c : cases) {
    const auto colour = qelto::values::parse_color(c.text);
    EXPECT_EQ(colour.red, c.red) << '"' << c.text << '"';
    EXPECT_EQ(colour.green, c.green) << '"' << c.text << '"';
    EXPECT_EQ(colour.blue, c.blue) << '"' << c.text << '"';
    EXPECT_EQ(colour.alpha, alpha_opaque) << '"' << c.text << '"';
  }
}

TEST(ParseColor, DoesNotReadPastTheText) {
  // A view into a longer buffer: the digits after the view's end must not count.
  constexpr std::string_view buffer = "#EEF3F8G";
  // The view is "#EEF3F8" and G comes right after it in memory. Reading on would hit an invalid
  // digit and give white, with blue 255 instead of 248.
  const auto colour = qelto::values::parse_color(buffer.substr(0, 7));
  EXPECT_EQ(colour.blue, 248);
}

}  // namespace
