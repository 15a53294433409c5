// The shell as the window tests run it: the product's own start-up, with the start address (and
// optionally the identifier) from the command line, the till mode's full screen when
// QELTO_TEST_FULLSCREEN=1, pages whose bootstrap page probes that
// address, and the test probe (tests/linux/test_probe.hpp) that reports loads and answers
// scripts on standard input/output.
#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/identity.hpp"
#include "src/pages/page_table.hpp"
#include "src/shell/run_shell.hpp"
#include "tests/linux/test_probe.hpp"

namespace {

// The probe needs GTK, which only the window module brings, and only into the first instance.
// The first instance's own command line reaches it after the module is set up and before the
// setup step opens a window: that is when the probe is loaded. A second launch never gets there.
gboolean load_probe_on_own_command_line(GSignalInvocationHint*, guint count, const GValue* values,
                                        gpointer) {
  if (count < 2) return TRUE;
  auto* command_line = G_APPLICATION_COMMAND_LINE(g_value_get_object(&values[1]));
  if (g_application_command_line_get_is_remote(command_line)) return TRUE;
  void* probe = dlopen(QELTO_TEST_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  void* entry = probe == nullptr ? nullptr : dlsym(probe, qelto_test_probe_entry_name);
  if (entry == nullptr) {
    std::fprintf(stderr, "unable to load the test probe: %s\n", dlerror());
    std::abort();
  }
  reinterpret_cast<qelto_test_probe_entry>(entry)();
  return FALSE;  // once
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: qelto_window_app START_ADDRESS [IDENTIFIER]\n", stderr);
    return 2;
  }
  // Emission hooks run before the handlers that the application builder connects. The class
  // reference is kept: the hook is looked up on it.
  g_type_class_ref(G_TYPE_APPLICATION);
  g_signal_add_emission_hook(g_signal_lookup("command-line", G_TYPE_APPLICATION), 0,
                             load_probe_on_own_command_line, nullptr, nullptr);
  qelto::config::identity_record identity = qelto::config::identity;
  if (argc == 3) identity.identifier = argv[2];
  // The till mode's window, for the full-screen tests (the product takes it from APP_FULLSCREEN).
  qelto::config::window_settings main_window = qelto::config::main_window::settings;
  if (const char* fullscreen = std::getenv("QELTO_TEST_FULLSCREEN")) {
    main_window.fullscreen = std::string_view(fullscreen) == "1";
  }
  return qelto::run_shell(argv[1], qelto::pages::builtin_page_table(), identity, main_window);
}
