/*
 * Checks how a GError from a failed load is reduced to one of the shell's load failure causes.
 * Each row builds an error from a domain and a code, asks for its cause and compares the two.
 */
#include "src/platform/linux/load_failures.hpp"

#include <gtest/gtest.h>

namespace qelto::platform::gtk {
namespace {

TEST(LinuxLoadFailures, WebKitAndGioErrorsNameTheirCause) {
  using cause = load_failure_cause;
  // The domain has to be part of each row, because error codes are numbered separately in each
  // domain. Different errors may share a cause: an unreachable host, an unreachable network and a
  // refused connection are all cannot_connect.
  const struct {
    GQuark domain;
    int code;
    cause expected;
  } cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, cause::cancelled},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, cause::unsupported_content},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, cause::unsupported_content},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, cause::transport_error},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       cause::blocked_by_policy},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
       cause::blocked_by_policy},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, cause::turned_into_download},
      {WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD, cause::unsupported_content},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, cause::tls_failure},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, cause::name_not_resolved},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, cause::cancelled},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, cause::timed_out},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, cause::cannot_connect},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, cause::cannot_connect},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, cause::cannot_connect},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, cause::connection_lost},
      {G_IO_ERROR, G_IO_ERROR_FAILED, cause::transport_error},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, cause::transport_error},
  };
  for (const auto& c : cases) {
    // The test owns the error and frees it after the check, so cause_of must only read it.
    GError* error = g_error_new_literal(c.domain, c.code, "failed");
    EXPECT_EQ(cause_of(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
  // A failure without an error object still gets an answer, unknown, and must not be dereferenced.
  EXPECT_EQ(cause_of(nullptr), cause::unknown);
}

}  // namespace
}  // namespace qelto::platform::gtk
