#include "src/policy/page_scripts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "src/policy/page_bridge.hpp"

namespace qelto::policy {
namespace {

std::string source_file(const std::string& name) {
  std::ifstream file(std::string(QELTO_POLICY_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(PageScripts, AreTheSourceFilesByteForByte) {
  const std::string bridge = source_file("page_bridge.js");
  ASSERT_FALSE(bridge.empty());
  EXPECT_EQ(page_bridge_script(), bridge);
}

// The script spells the name the shell side uses.
TEST(PageScripts, AgreeWithTheShellsNames) {
  EXPECT_NE(page_bridge_script().find("messageHandlers?." + std::string(page_bridge_handler_name)),
            std::string_view::npos);
}

}  // namespace
}  // namespace qelto::policy
