// Reading the files the tests compare against.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qelto::pages::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string template_path() {
  return std::string(QELTO_WEB_DIR) + "/index.template.html";
}
inline std::string committed_page_path() {
  return std::string(QELTO_WEB_DIR) + "/index.html";
}

}  // namespace qelto::pages::testing
