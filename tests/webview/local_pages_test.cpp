/*
 * Pins the full address of the first built-in page in both forms, under the app's own scheme and
 * under https, with the same host and path.
 */
#include "src/webview/local_pages.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

TEST(LocalPages, BothFormsOfTheFirstPagesAddress) {
  EXPECT_EQ(local_page_address(config::local_page_scheme, config::first_page),
            "qelto://qelto.localhost/index.html");
  EXPECT_EQ(local_page_address("https", config::first_page), "https://qelto.localhost/index.html");
}

}  // namespace
}  // namespace qelto
