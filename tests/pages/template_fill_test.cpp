#include "build/template_fill.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "build/css_colour.hpp"
#include "tests/pages/test_files.hpp"
#include "tests/support/private_folder.hpp"

namespace {

using qelto::build::brand_values;
using qelto::build::check_brand_values;
using qelto::build::fill_template;
using qelto::pages::testing::read_file;

// The default brand values of config/CMakeLists.txt: the committed page is filled with these.
constexpr brand_values default_brand{
    .name = "Ostrel", .accent = "#1c1917", .start = "https://www.ostrelpos.com"};

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

TEST(TemplateFill, TheCommittedPageIsTheFillWithTheDefaultValues) {
  EXPECT_EQ(fill_template(read_file(qelto::pages::testing::template_path()), default_brand),
            read_file(qelto::pages::testing::committed_page_path()));
}

TEST(TemplateFill, ReplacesTheFivePlacesAndNothingElse) {
  const std::string text = read_file(qelto::pages::testing::template_path());
  ASSERT_EQ(count(text, "@NAME@"), 2u);
  ASSERT_EQ(count(text, "@ACCENT@"), 2u);
  ASSERT_EQ(count(text, "@START@"), 1u);
  // The template has no other "@": every placeholder is one of the three.
  ASSERT_EQ(count(text, "@"), 10u);

  const brand_values other{.name = "Another Shop",
                           .accent = "rgb(10 20 30)",
                           .start = "https://shop.example.net/app?x=1"};
  for (const brand_values& brand : {default_brand, other}) {
    const std::string page = fill_template(text, brand);
    for (const char* placeholder : {"@NAME@", "@ACCENT@", "@START@"}) {
      EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    }
    const auto n = [](std::string_view value) { return static_cast<long>(value.size()); };
    EXPECT_EQ(n(page),
              n(text) + 2 * (n(brand.name) - 6) + 2 * (n(brand.accent) - 8) + (n(brand.start) - 7));

    // Walk both texts together: they differ at exactly the five places, by the right values.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t places = 0;
    const std::array<std::pair<std::string_view, std::string_view>, 3> fills = {
        {{"@NAME@", brand.name}, {"@ACCENT@", brand.accent}, {"@START@", brand.start}}};
    while (t < text.size()) {
      bool filled = false;
      for (const auto& [placeholder, value] : fills) {
        if (std::string_view(text).substr(t).starts_with(placeholder)) {
          ASSERT_EQ(std::string_view(page).substr(p, value.size()), value);
          t += placeholder.size();
          p += value.size();
          ++places;
          filled = true;
        }
      }
      if (!filled) {
        ASSERT_EQ(text[t], page[p]) << "at template byte " << t;
        ++t;
        ++p;
      }
    }
    EXPECT_EQ(p, page.size());
    EXPECT_EQ(places, 5u);
  }
}

TEST(TemplateFill, InsertsValuesWithoutEscaping) {
  const brand_values brand{
      .name = "A \"B\" 'C'", .accent = "red", .start = "https://x.example/@NAME@"};
  EXPECT_EQ(fill_template("<t>@NAME@</t>@START@@ACCENT@@", brand),
            "<t>A \"B\" 'C'</t>https://x.example/@NAME@red@");
}

TEST(TemplateFill, ThePagesArePlainAsciiWithLfAndAFinalNewline) {
  for (const auto& path :
       {qelto::pages::testing::template_path(), qelto::pages::testing::committed_page_path()}) {
    const std::string text = read_file(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << path;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << path << ": byte " << +byte;
    }
  }
}

TEST(BrandValues, AcceptsSafeValuesAndNamesTheBrokenRule) {
  EXPECT_EQ(check_brand_values(default_brand), std::nullopt);
  const struct {
    brand_values brand;
    std::string_view message_start;
  } refused[] = {
      {{"A<b>", "#1c1917", "https://www.ostrelpos.com"}, "APP_PRODUCT_NAME \"A<b>\" must be free"},
      {{"A&B", "#1c1917", "https://www.ostrelpos.com"}, "APP_PRODUCT_NAME \"A&B\" must be free"},
      {{"Ostrel", "#1c1917; color: red", "https://a.example"}, "APP_ACCENT"},
      {{"Ostrel", "", "https://a.example"}, "APP_ACCENT \"\" must be one CSS colour"},
      {{"Ostrel", "#1c19", "https://a.example"}, "APP_ACCENT"},  // 4 digits: valid (#rgba)...
      {{"Ostrel", "#1c1917", "https://a.example/'+alert(1)+'"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https://a.example/\\"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https://a.example/\n"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https://a.example/\"x"}, "APP_START"},
      // Markup would end the page's script element early, whatever the quotes say.
      {{"Ostrel", "#1c1917", "https://x.example/</script><b>x"},
       "APP_START \"https://x.example/</script><b>x\" must contain no \"<\" or \">\""},
      {{"Ostrel", "#1c1917", "https://x.example/<!--"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https://x.example/a>b"}, "APP_START"},
      {{"Ostrel", "#1c1917", "http://www.ostrelpos.com"}, "APP_START \"http://www.ostrelpos.com\""},
      {{"Ostrel", "#1c1917", "www.ostrelpos.com"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https://"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https:///path"}, "APP_START"},
      {{"Ostrel", "#1c1917", "https://a b.example"}, "APP_START"},
  };
  for (const auto& c : refused) {
    const auto problem = check_brand_values(c.brand);
    if (c.brand.accent == "#1c19") {
      EXPECT_EQ(problem, std::nullopt);  // ...so this one passes
      continue;
    }
    ASSERT_TRUE(problem.has_value())
        << c.brand.name << " " << c.brand.accent << " " << c.brand.start;
    EXPECT_TRUE(problem->starts_with(c.message_start)) << *problem;
  }
}

TEST(BrandValues, AnAccentIsExactlyOneCssColour) {
  for (const char* colour :
       {"#1c1917", "#FFF", "#ffff", "#11223344", "red", "RebeccaPurple", "transparent",
        "currentColor", "rgb(28, 25, 23)", "rgba(28,25,23,0.5)", "rgb(10% 20% 30%)",
        "rgb(28 25 23 / 50%)", "RGB(1 2 3)", "hsl(30, 50%, 40%)", "hsla(30deg,50%,40%,.5)",
        "hsl(0.5turn 50% 40% / 0.2)", "rgb(none 0 0)"}) {
    EXPECT_TRUE(qelto::build::is_one_css_colour(colour)) << colour;
  }
  for (const char* text : {"",
                           "#",
                           "#12",
                           "#12345",
                           "#1234567",
                           "#GGGGGG",
                           " #1c1917",
                           "#1c1917 ",
                           "notacolour",
                           "red blue",
                           "rgb()",
                           "rgb(1,2)",
                           "rgb(1,2,3,4,5)",
                           "rgb(1 2, 3)",
                           "rgb(1%, 2, 3)",
                           "rgb(1 2 3 4)",
                           "rgb(1deg 2 3)",
                           "rgb(1,2,3",
                           "rgb(1,2,3))",
                           "rgb(1,,2,3)",
                           "hsl(30%, 50%, 40%)",
                           "hsl(30, 50, 40)",
                           "rgb(1 2 3 / )",
                           "url(x)",
                           "#1c1917;x:y",
                           "red}body{x:y",
                           "var(--x)",
                           "rgb(a b c)",
                           "rgb(1 2 3)/**/"}) {
    EXPECT_FALSE(qelto::build::is_one_css_colour(text)) << text;
  }
}

TEST(FillTemplateProgram, RefusesABadValueWithItsMessageAndWritesThePage) {
  const qelto::test_support::private_folder folder;
  const std::string output = folder / "filled.html";
  const std::string base = std::string("'") + QELTO_FILL_TEMPLATE + "' '" +
                           qelto::pages::testing::template_path() + "' '" + output + "' ";
  const std::string refused = base + "'Ostrel' 'red;x' 'https://a.example' 2>&1";
  FILE* pipe = popen(refused.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string message;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) message += buffer;
  const int status = pclose(pipe);
  EXPECT_NE(status, 0);
  EXPECT_NE(message.find("APP_ACCENT \"red;x\" must be one CSS colour"), std::string::npos)
      << message;
  EXPECT_EQ(std::fopen(output.c_str(), "r"), nullptr) << "a refused fill wrote a page";

  ASSERT_EQ(std::system((base + "'Ostrel' '#1c1917' 'https://www.ostrelpos.com'").c_str()), 0);
  EXPECT_EQ(read_file(output), read_file(qelto::pages::testing::committed_page_path()));
}

}  // namespace
