#include "src/policy/page_scripts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/grants.hpp"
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
  const std::string link_click = source_file("link_click.js");
  ASSERT_FALSE(bridge.empty());
  ASSERT_FALSE(link_click.empty());
  EXPECT_EQ(page_bridge_script(), bridge);
  EXPECT_EQ(link_click_script(), link_click);
}

// The scripts spell the names the shell side uses.
TEST(PageScripts, AgreeWithTheShellsNames) {
  EXPECT_NE(page_bridge_script().find("messageHandlers?." + std::string(page_bridge_handler_name)),
            std::string_view::npos);
  EXPECT_NE(link_click_script().find("'" + std::string(config::open_url_command) + "'"),
            std::string_view::npos);
  EXPECT_NE(link_click_script().find("{ " + std::string(config::open_url_argument) + ":"),
            std::string_view::npos);
}

}  // namespace
}  // namespace qelto::policy
