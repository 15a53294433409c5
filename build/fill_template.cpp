// fill_template: writes the bootstrap page from the brand template.
//   fill_template TEMPLATE OUTPUT NAME ACCENT START
// Refuses brand values that would break the page, with a message naming the value and the rule.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "build/template_fill.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: fill_template TEMPLATE OUTPUT NAME ACCENT START\n", stderr);
    return 2;
  }
  const qelto::build::brand_values brand{.name = argv[3], .accent = argv[4], .start = argv[5]};
  if (const auto problem = qelto::build::check_brand_values(brand)) {
    std::fprintf(stderr, "fill_template: %s\n", problem->c_str());
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fill_template: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string template_text((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const std::string page = qelto::build::fill_template(template_text, brand);
  // Write beside, then rename, so that an interrupted build leaves no half-written page.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    if (!out) {
      std::fprintf(stderr, "fill_template: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "fill_template: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
