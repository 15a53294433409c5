// A folder of a test's own, made fresh under the test's temporary folder and removed with
// everything in it at the end of its scope. Its name is unique on the machine, so checkouts and
// test runs side by side never share a file (TempDir() itself is one folder for all of them).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qelto::test_support {

class private_folder {
 public:
  private_folder() {
    std::string pattern = ::testing::TempDir() + "qelto-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a private folder from " + pattern);
    }
    path_ = pattern;
  }
  ~private_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  private_folder(const private_folder&) = delete;
  private_folder& operator=(const private_folder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace qelto::test_support
