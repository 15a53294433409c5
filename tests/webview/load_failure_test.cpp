#include "src/webview/load_failure.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

// What each platform's errors come to: only an outage (no answer from the server) shows the
// bootstrap page again, an error status keeps the server's page, and the rest keep the page.
TEST(LoadFailure, EachCauseHasOneClass) {
  using cause = load_failure_cause;
  const struct {
    cause what;
    load_failure expected;
  } cases[] = {
      {cause::cancelled, load_failure::other},
      {cause::blocked_by_policy, load_failure::other},
      {cause::turned_into_download, load_failure::other},
      {cause::aborted, load_failure::other},
      {cause::unsupported_content, load_failure::other},
      {cause::unknown, load_failure::other},
      {cause::http_error_status, load_failure::http_status},
      {cause::authentication_required, load_failure::http_status},
      {cause::cannot_connect, load_failure::network},
      {cause::name_not_resolved, load_failure::network},
      {cause::timed_out, load_failure::network},
      {cause::connection_lost, load_failure::network},
      {cause::invalid_response, load_failure::network},
      {cause::tls_failure, load_failure::network},
      {cause::transport_error, load_failure::network},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_load_failure(c.what), c.expected) << static_cast<int>(c.what);
  }
}

}  // namespace
}  // namespace qelto
