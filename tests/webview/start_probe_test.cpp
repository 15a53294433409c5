/*
 * Checks two address tests for the built-in pages' origin: is_start_probe_address picks out
 * requests for the probe, and is_local_origin_page tells whether a page belongs to that origin and
 * so may ask. Both take the scheme in use, and an address under the other scheme is refused even
 * when its host matches.
 */
#include "src/webview/start_probe.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

TEST(StartProbe, OnlyTheProbePathOfTheLocalOriginIsTheProbe) {
  struct address_case {
    const char* address;
    const char* scheme;
    bool probe;
  };
  // A query or fragment after the path is ignored, but the path must match to its end: "/probes"
  // and "/probe/" are other addresses. The host is compared whole too, so
  // "qelto.localhost.example" does not pass for its beginning.
  const address_case cases[] = {
      {"qelto://qelto.localhost/probe", "qelto", true},
      {"qelto://qelto.localhost/probe?attempt=2", "qelto", true},
      {"qelto://qelto.localhost/probe#x", "qelto", true},
      {"https://qelto.localhost/probe", "https", true},
      {"qelto://qelto.localhost/probes", "qelto", false},
      {"qelto://qelto.localhost/probe/", "qelto", false},
      {"qelto://qelto.localhost/index.html", "qelto", false},
      {"qelto://qelto.localhost.example/probe", "qelto", false},
      {"https://qelto.localhost/probe", "qelto", false},
      {"https://www.ostrelpos.com/probe", "https", false},
      {"", "qelto", false},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(is_start_probe_address(each.address, each.scheme), each.probe) << each.address;
  }
}

TEST(StartProbe, OnlyBuiltInPagesMayAsk) {
  EXPECT_TRUE(is_local_origin_page("qelto://qelto.localhost/index.html", "qelto"));
  EXPECT_TRUE(is_local_origin_page("https://qelto.localhost/index.html", "https"));
  EXPECT_FALSE(is_local_origin_page("https://www.ostrelpos.com/", "qelto"));
  EXPECT_FALSE(is_local_origin_page("qelto://qelto.localhost.example/", "qelto"));
  EXPECT_FALSE(is_local_origin_page("http://qelto.localhost/index.html", "https"));
  // A page without an address belongs to no origin and is refused.
  EXPECT_FALSE(is_local_origin_page("", "qelto"));
}

}  // namespace
}  // namespace qelto
