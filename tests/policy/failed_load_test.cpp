#include "src/policy/failed_load.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qelto::policy {
namespace {

struct failed_load_case {
  load_failure why;
  std::string_view address;
  bool shows_bootstrap_page;
};

constexpr failed_load_case failed_load_cases[] = {
    // The start address's origin and its home domain, for a network failure.
    {load_failure::network, "https://www.ostrelpos.com/sales?x=1", true},
    {load_failure::network, "https://www.ostrelpos.com:8443/", true},
    {load_failure::network, "https://ostrelpos.com/", true},
    {load_failure::network, "https://api.eu.ostrelpos.com/", true},
    {load_failure::network, "HTTPS://WWW.OSTRELPOS.COM/", true},
    // Other allowed hosts keep the web view's error page.
    {load_failure::network, "https://checkout.stripe.com/pay", false},
    {load_failure::network, "https://pay.paystack.com/", false},
    {load_failure::network, "https://accounts.google.com/signin", false},
    {load_failure::network, "qelto://qelto.localhost/index.html", false},
    {load_failure::network, "http://qelto.localhost:8080/", false},
    // Not the home domain, or not https.
    {load_failure::network, "http://www.ostrelpos.com/", false},
    {load_failure::network, "https://notostrelpos.com/", false},
    {load_failure::network, "https://ostrelpos.com.example/", false},
    {load_failure::network, "https://outside.example/", false},
    {load_failure::network, "about:blank", false},
    // An answer with an error status, or a load that did not fail for the network.
    {load_failure::http_status, "https://www.ostrelpos.com/", false},
    {load_failure::other, "https://www.ostrelpos.com/", false},
    // Text the parser rejects.
    {load_failure::network, "https://www.ostrelpos.com:99999/", false},
    {load_failure::network, "", false},
};

TEST(FailedLoad, NetworkFailuresAtTheStartOriginOrHomeDomainShowTheBootstrapPage) {
  const url::url start = url::parse("https://www.ostrelpos.com").value();
  for (const failed_load_case& c : failed_load_cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(load_failed_hook(start, c.address, c.why), c.shows_bootstrap_page);
    if (const url::parse_result failed = url::parse(c.address)) {
      EXPECT_EQ(shows_bootstrap_page(c.why, failed.value(), start), c.shows_bootstrap_page);
    }
  }
}

}  // namespace
}  // namespace qelto::policy
