/*
 * Bounds a blocking D-Bus call by one fixed instant. The constructor of handover_deadline sets
 * that instant and starts a thread that sleeps until then and cancels the shared GCancellable;
 * drop() wakes the thread early and joins it. The call in hand_over_command_line gets both the
 * time left and that cancellable.
 */
#include "src/platform/linux/handover.hpp"

#include <algorithm>

namespace qelto::platform::gtk {

handover_deadline::handover_deadline(std::chrono::milliseconds limit)
    : cancellable_(gobject_ref<GCancellable>::adopt(g_cancellable_new())),
      deadline_(std::chrono::steady_clock::now() + limit) {
  watcher_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a drop() that precedes the wait; the result is
    // false only when time ran out with dropped_ still unset.
    if (!wake_.wait_until(lock, deadline_, [this] { return dropped_; })) {
      g_cancellable_cancel(cancellable_.get());
    }
  });
}

handover_deadline::~handover_deadline() {
  drop();
}

void handover_deadline::drop() {
  {
    // Setting the flag under the mutex keeps the watcher from missing the notification between
    // testing dropped_ and going to sleep.
    const std::lock_guard lock(mutex_);
    dropped_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

int handover_deadline::remaining_ms() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  // GDBus takes -1 as its default timeout, so a passed deadline must not go negative: 10250 ms
  // into a 10000 ms limit leaves -250, which becomes 1.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

void hand_over_command_line(GApplication* app, const std::vector<std::string>& arguments,
                            const handover_deadline& deadline) {
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  const char* object_path = g_application_get_dbus_object_path(app);
  const char* name = g_application_get_application_id(app);
  if (bus == nullptr || object_path == nullptr || name == nullptr) return;

  // Borrows the text of arguments; the ^aay format needs the closing null and copies the strings.
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const glib_string cwd(g_get_current_dir());
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&platform_data, "{sv}", "cwd", g_variant_new_bytestring(cwd.get()));

  // The path of the sender's printing object, as GApplication names it; the shell's handler
  // prints nothing, so none is exported.
  GVariant* parameters = g_variant_new("(o^aay@a{sv})", "/org/gtk/Application/CommandLine",
                                       argv.data(), g_variant_builder_end(&platform_data));
  GError* raw_error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name, object_path, "org.gtk.Application", "CommandLine",
                                  parameters, G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE,
                                  deadline.remaining_ms(), deadline.cancellable(), &raw_error);
  const glib_error error(raw_error);
  if (reply != nullptr) g_variant_unref(reply);
}

}  // namespace qelto::platform::gtk
