// An application handle that records what the shell code asks of it: windows looked up,
// addresses loaded into the main window, addresses handed to the system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/webview/interface_types.hpp"

namespace qelto::test_support {

class recording_window final : public web_window {
 public:
  void load_url(std::string_view address) override { loaded.emplace_back(address); }
  void restore() override {}
  void show() override {}
  void focus() override {}

  std::vector<std::string> loaded;
};

class recording_application final : public application_handle {
 public:
  explicit recording_application(bool has_main_window = true) : has_main_window_(has_main_window) {}

  web_window* find_window(std::string_view label) override {
    looked_up.emplace_back(label);
    return has_main_window_ && label == "main" ? &main_window : nullptr;
  }
  void open_with_system(std::string_view address) override {
    handed_to_system.emplace_back(address);
  }

  recording_window main_window;
  std::vector<std::string> looked_up;
  std::vector<std::string> handed_to_system;

 private:
  bool has_main_window_;
};

}  // namespace qelto::test_support
