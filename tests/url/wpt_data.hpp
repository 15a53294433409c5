// Loading the web-platform-tests URL data from the shared data folder, and handing each input
// to the parser in a buffer of exactly its size (so that sanitizers catch any over-read).
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "src/json/reader.hpp"
#include "src/json/value.hpp"

namespace qelto::url::testing {

inline std::string wpt_path(std::string_view file) {
  return std::string(QELTO_SHARED_DATA_DIR) + "/url/wpt/" + std::string(file);
}

// The parsed JSON document, or nullopt when the file is missing (the caller skips the test).
inline std::optional<json::value> load_wpt(std::string_view file, std::string& why) {
  std::ifstream stream(wpt_path(file), std::ios::binary);
  if (!stream) {
    why = "WPT data not found at " + wpt_path(file) + " (set QELTO_SHARED_DATA_DIR)";
    return std::nullopt;
  }
  std::ostringstream text;
  text << stream.rdbuf();
  // The data has lone surrogate escapes in its inputs; a URL parser sees those as U+FFFD.
  json::read_result document =
      json::read(text.str(), {.lone_surrogates = json::lone_surrogate_escapes::replace});
  if (!document.parsed) {
    why = wpt_path(file) + " is not valid JSON: " + std::string(document.error) + " at offset " +
          std::to_string(document.offset);
  }
  return std::move(document.parsed);
}

class exact_buffer {
 public:
  explicit exact_buffer(std::string_view text) : data_(new char[text.size()]), size_(text.size()) {
    if (size_ > 0) text.copy(data_.get(), size_);
  }
  [[nodiscard]] std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

}  // namespace qelto::url::testing
