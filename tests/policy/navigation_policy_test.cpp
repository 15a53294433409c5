#include "src/policy/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qelto::policy {
namespace {

constexpr std::string_view build_start = "https://www.ostrelpos.com";

struct verdict_case {
  std::string_view target;
  navigation_rule rule;
  std::string_view start = build_start;
};

// One row per class of target, then the spellings that could hide a hole.
const verdict_case verdict_cases[] = {
    // Built-in pages, in both address forms, any scheme and port for the local host.
    {"qelto://qelto.localhost/index.html", navigation_rule::local_scheme},
    {"QELTO://elsewhere/x", navigation_rule::local_scheme},
    {"https://qelto.localhost/index.html", navigation_rule::local_host},
    {"http://qelto.localhost:8080/", navigation_rule::local_host},
    {"ftp://QELTO.localhost/", navigation_rule::local_host},
    {"https://x.qelto.localhost/", navigation_rule::refused},
    // The start address's origin.
    {"https://www.ostrelpos.com", navigation_rule::start_origin},
    {"https://www.ostrelpos.com/sales?day=1#top", navigation_rule::start_origin},
    {"https://www.ostrelpos.com:443/", navigation_rule::start_origin},
    {"https://WWW.OstrelPOS.COM/", navigation_rule::start_origin},
    {"https://till:secret@www.ostrelpos.com/", navigation_rule::start_origin},
    {"https://evil.com@www.ostrelpos.com/", navigation_rule::start_origin},
    {"https://www.ostrelpos.com\\@evil.com/", navigation_rule::start_origin},
    {"https://www.ostrelpos.com@evil.com/", navigation_rule::refused},
    {"https://evil.com\\@www.ostrelpos.com/", navigation_rule::refused},
    {"https://evil.com#@www.ostrelpos.com/", navigation_rule::refused},
    {"https://evil.com?@www.ostrelpos.com/", navigation_rule::refused},
    // The home domain: https only, any port, the dot boundary required.
    {"https://www.ostrelpos.com:8443/", navigation_rule::home_domain},
    {"https://ostrelpos.com/", navigation_rule::home_domain},
    {"https://app.ostrelpos.com/", navigation_rule::home_domain},
    {"https://a.b.ostrelpos.com:1/", navigation_rule::home_domain},
    {"https://evilostrelpos.com/", navigation_rule::refused},
    {"https://ostrelpos.com.evil.com/", navigation_rule::refused},
    {"https://ostrelpos.com./", navigation_rule::refused},
    {"https://ostrelpos.co/", navigation_rule::refused},
    // http is another origin, and the lists are for https only.
    {"http://www.ostrelpos.com/", navigation_rule::refused},
    {"http://ostrelpos.com/", navigation_rule::refused},
    {"http://checkout.paystack.com/", navigation_rule::refused},
    {"http://www.paypal.com/", navigation_rule::refused},
    {"http://accounts.google.com/", navigation_rule::refused},
    {"wss://www.ostrelpos.com/", navigation_rule::refused},
    {"ftp://www.ostrelpos.com/", navigation_rule::refused},
    // Payment domains with their subdomains.
    {"https://paystack.com/", navigation_rule::payment_domain},
    {"https://checkout.paystack.com/pay/x", navigation_rule::payment_domain},
    {"https://paystack.co/", navigation_rule::payment_domain},
    {"https://js.paystack.co/v1", navigation_rule::payment_domain},
    {"https://flutterwave.com/", navigation_rule::payment_domain},
    {"https://checkout.flutterwave.com:444/", navigation_rule::payment_domain},
    {"https://notpaystack.com/", navigation_rule::refused},
    {"https://paystack.com.evil.com/", navigation_rule::refused},
    {"https://paystack.company/", navigation_rule::refused},
    {"https://evil.paystack.co.uk/", navigation_rule::refused},
    // Payment hosts: exact hosts only.
    {"https://checkout.stripe.com/c/pay", navigation_rule::payment_host},
    {"https://www.paypal.com/checkoutnow", navigation_rule::payment_host},
    {"https://www.sandbox.paypal.com/", navigation_rule::payment_host},
    {"https://stripe.com/", navigation_rule::refused},
    {"https://x.checkout.stripe.com/", navigation_rule::refused},
    {"https://paypal.com/", navigation_rule::refused},
    {"https://sandbox.paypal.com/", navigation_rule::refused},
    {"https://a.www.paypal.com/", navigation_rule::refused},
    // Sign-in hosts: exact hosts only.
    {"https://accounts.google.com/o/oauth2/auth", navigation_rule::sign_in_host},
    {"https://appleid.apple.com:8443/auth", navigation_rule::sign_in_host},
    {"https://x.accounts.google.com/", navigation_rule::refused},
    {"https://google.com/", navigation_rule::refused},
    {"https://apple.com/", navigation_rule::refused},
    // International names and full-width dots are compared in their ASCII form.
    {"https://ｗｗｗ．ｏｓｔｒｅｌｐｏｓ．ｃｏｍ/", navigation_rule::start_origin},
    {"https://app\xE3\x80\x82ostrelpos.com/", navigation_rule::home_domain},
    {"https://checkout\xEF\xBC\x8Estripe.com/", navigation_rule::payment_host},
    {"https://p\xD0\xB0ystack.com/", navigation_rule::refused},  // Cyrillic a
    {"https://ostrelpos\xC3\xA9.com/", navigation_rule::refused},
    // Other schemes.
    {"mailto:till@ostrelpos.com", navigation_rule::refused},
    {"tel:+15550100", navigation_rule::refused},
    {"about:blank", navigation_rule::refused},
    {"data:text/html,<p>x", navigation_rule::refused},
    {"file:///etc/passwd", navigation_rule::refused},
    {"javascript:alert(1)", navigation_rule::refused},
    // Blob URLs by the origin of the URL in their path.
    {"blob:https://www.ostrelpos.com/5f1c", navigation_rule::start_origin},
    {"blob:https://ostrelpos.com/5f1c", navigation_rule::refused},
    {"blob:http://www.ostrelpos.com/5f1c", navigation_rule::refused},
    {"blob:https://evil.com/5f1c", navigation_rule::refused},
    {"blob:qelto://qelto.localhost/5f1c", navigation_rule::refused},
    {"blob:not a url", navigation_rule::refused},
    // Every leading "www." of the start host goes.
    {"https://ostrelpos.com/", navigation_rule::home_domain, "https://www.www.ostrelpos.com"},
    {"https://www.ostrelpos.com/", navigation_rule::home_domain, "https://www.www.ostrelpos.com"},
    {"https://www.www.ostrelpos.com/", navigation_rule::start_origin,
     "https://www.www.ostrelpos.com"},
    {"https://app.ostrelpos.com/", navigation_rule::home_domain, "https://ostrelpos.com"},
    // IPv4 start addresses: every spelling of the address is the same origin.
    {"https://0x7f.1:8443/", navigation_rule::start_origin, "https://127.0.0.1:8443"},
    {"https://2130706433:8443/x", navigation_rule::start_origin, "https://127.0.0.1:8443"},
    {"https://0177.0.0.1:8443/", navigation_rule::start_origin, "https://127.0.0.1:8443"},
    {"https://127.0.0.1:9000/", navigation_rule::home_domain, "https://127.0.0.1:8443"},
    {"https://127.0.0.2:8443/", navigation_rule::refused, "https://127.0.0.1:8443"},
};

TEST(NavigationPolicy, VerdictTable) {
  for (const verdict_case& c : verdict_cases) {
    const url::parse_result start = url::parse(c.start);
    const url::parse_result target = url::parse(c.target);
    ASSERT_TRUE(start && target) << c.start << " / " << c.target;
    EXPECT_EQ(rule_name(decide_navigation(target.value(), start.value())), rule_name(c.rule))
        << c.target << " against " << c.start << " (host " << target.value().host_text() << ")";
    EXPECT_EQ(is_allowed(target.value(), start.value()), c.rule != navigation_rule::refused)
        << c.target;
  }
}

TEST(NavigationPolicy, AddressesThatDoNotParseAreRefused) {
  const url::parse_result start = url::parse("https://www.ostrelpos.com");
  ASSERT_TRUE(start);
  EXPECT_TRUE(is_allowed_address("https://www.ostrelpos.com/till", start.value()));
  for (const char* address : {"", "not a url", "https://", "https://www.ostrelpos.com:99999/"}) {
    EXPECT_FALSE(is_allowed_address(address, start.value())) << address;
  }
}

TEST(NavigationPolicy, HomeDomain) {
  EXPECT_EQ(home_domain("www.ostrelpos.com"), "ostrelpos.com");
  EXPECT_EQ(home_domain("www.www.www.ostrelpos.com"), "ostrelpos.com");
  EXPECT_EQ(home_domain("wwwostrelpos.com"), "wwwostrelpos.com");
  EXPECT_EQ(home_domain("app.www.ostrelpos.com"), "app.www.ostrelpos.com");
  EXPECT_EQ(home_domain(""), "");
}

TEST(NavigationPolicy, SuffixTestNeedsTheDot) {
  EXPECT_TRUE(is_domain_or_subdomain("paystack.com", "paystack.com"));
  EXPECT_TRUE(is_domain_or_subdomain("a.paystack.com", "paystack.com"));
  EXPECT_FALSE(is_domain_or_subdomain("apaystack.com", "paystack.com"));
  EXPECT_FALSE(is_domain_or_subdomain(".paystack.com", "paystack.com"));
  EXPECT_FALSE(is_domain_or_subdomain("paystack.com", "a.paystack.com"));
  EXPECT_FALSE(is_domain_or_subdomain("", "paystack.com"));
}

// A start host that is nothing but "www." leaves an empty home domain, which must not turn
// "ends with a dot" into a match for every fully qualified host.
TEST(NavigationPolicy, EmptyHomeDomainMatchesNothing) {
  const url::parse_result start = url::parse("https://www.www./");
  ASSERT_TRUE(start);
  for (const std::string_view target : {"https://evil.com./", "https://com./", "https://a/"}) {
    const url::parse_result parsed = url::parse(target);
    ASSERT_TRUE(parsed) << target;
    EXPECT_FALSE(is_allowed(parsed.value(), start.value())) << target;
  }
}

// A host that holds the sign-in list's separator is no sign-in host.
TEST(NavigationPolicy, SignInListIsSplitBeforeComparing) {
  const url::parse_result start = url::parse(build_start);
  const url::parse_result joined = url::parse("https://accounts.google.com,appleid.apple.com/");
  ASSERT_TRUE(start);
  if (joined) {
    EXPECT_FALSE(is_allowed(joined.value(), start.value())) << joined.value().host_text();
  }
}

}  // namespace
}  // namespace qelto::policy
