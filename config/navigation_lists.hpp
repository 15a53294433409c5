// The fixed lists of the navigation policy: hosts that stay in the main window although they
// are not the start address's origin. Fixed at build time; nothing changes them at run time.
#pragma once

#include <array>
#include <string_view>

namespace qelto::config {

// Removed from the front of the start address's host, as often as it repeats, to form the
// home domain.
inline constexpr std::string_view home_domain_prefix = "www.";

// Joined in front of a domain to test for its subdomains.
inline constexpr std::string_view label_separator = ".";

// The only scheme for which the home domain and the lists below are consulted.
inline constexpr std::string_view listed_hosts_scheme = "https";

// Allowed with every subdomain, tested in this order: Paystack's two web domains, then
// Flutterwave's.
inline constexpr std::array<std::string_view, 3> payment_domains{
    "paystack.com",
    "paystack.co",
    "flutterwave.com",
};

// Allowed as exactly these hosts: Stripe's hosted checkout, PayPal's live and sandbox web hosts.
inline constexpr std::array<std::string_view, 3> payment_hosts{
    "checkout.stripe.com",
    "www.paypal.com",
    "www.sandbox.paypal.com",
};

// Sign-in hosts joined by ","; each allowed as exactly that host.
inline constexpr std::string_view sign_in_host_list = "accounts.google.com,appleid.apple.com";
inline constexpr char sign_in_host_separator = ',';

// The only schemes ever handed to the system's default handler.
inline constexpr std::array<std::string_view, 4> handoff_schemes{"http", "https", "mailto", "tel"};

}  // namespace qelto::config
