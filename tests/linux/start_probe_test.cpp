/*
 * Checks that a start_prober holds its session only from the start of a check until its outcome is
 * known. One test runs the prober against a local server that answers, a port that refuses
 * connections and an https address where nothing is expected to answer. The server and the prober
 * share the thread's default main context, so both advance only while iterate_until turns it.
 */
#include "src/platform/linux/start_probe.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <string>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

// Runs the default main context until `done` holds, for at most `limit`.
bool iterate_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(8)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Does not block when nothing is pending, so the deadline is still looked at; the short sleep
    // keeps the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void count_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                   gpointer data) {
  // `data` is the test's own counter, which it sets back to zero for each address.
  ++*static_cast<int*>(data);
  soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
}

// The session lives while a check runs and goes once it has answered, whatever the answer; the
// next check makes a new one.
TEST(LinuxStartProbe, TheSessionLastsOnlyWhileACheckRuns) {
  auto server = gobject_ref<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
  int requests = 0;
  soup_server_add_handler(server.get(), nullptr, count_request, &requests, nullptr);
  GError* raw_error = nullptr;
  // Port 0 lets the system choose a free port, which is then read back from the server's URIs.
  ASSERT_TRUE(soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error));
  GSList* uris = soup_server_get_uris(server.get());
  const std::string answering =
      "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data))) + "/";
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  // A bound socket that does not listen: connections to it are refused.
  auto refusing_socket = gobject_ref<GSocket>::adopt(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr));
  auto loopback =
      gobject_ref<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  auto any_port = gobject_ref<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
  ASSERT_TRUE(g_socket_bind(refusing_socket.get(), any_port.get(), FALSE, nullptr));
  // The port is known only after the bind. The socket stays open to the end of the test, so no
  // other program can take that port and answer.
  auto bound = gobject_ref<GSocketAddress>::adopt(
      g_socket_get_local_address(refusing_socket.get(), nullptr));
  const std::string refusing =
      "http://127.0.0.1:" +
      std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()))) + "/";

  const struct {
    std::string address;
    int requests;
  } cases[] = {{answering, 1}, {refusing, 0}, {"https://127.0.0.1:1/", 0}};
  for (const auto& c : cases) {
    requests = 0;
    start_prober prober(c.address, "test agent");
    EXPECT_FALSE(prober.holds_session()) << c.address;
    for (int check = 1; check <= 2; ++check) {
      prober.check_early();
      // The context has not turned since check_early, so the outcome cannot have arrived yet.
      EXPECT_TRUE(prober.holds_session()) << c.address << " check " << check;
      EXPECT_TRUE(iterate_until([&] { return !prober.holds_session(); }))
          << c.address << " check " << check;
    }
    // Two checks ran per address: the answering server must have counted 2 * 1 = 2 requests, the
    // others 0.
    EXPECT_EQ(requests, 2 * c.requests) << c.address;
  }
}

}  // namespace
}  // namespace qelto::platform::gtk
