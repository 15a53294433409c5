/*
 * Switches the engine's shared memory on for the process, then has each window that the default
 * script world sets up run a one-line script that removes the global where the document is not
 * isolated.
 */
#include "src/platform/linux/shared_memory_exposure.hpp"

#include <jsc/jsc.h>
#include <webkit/webkit-web-process-extension.h>

namespace qelto::platform::gtk {
namespace {

// In the page's own world, once its window object exists and before any of its scripts.
constexpr const char* hide_unless_isolated =
    "if (!self.crossOriginIsolated) delete globalThis.SharedArrayBuffer; 0";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                              gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (context == nullptr) return;
  JSCValue* result = jsc_context_evaluate(context, hide_unless_isolated, -1);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(context);
}

}  // namespace

void expose_shared_memory_where_isolated() {
  // When the engine refuses the option, no handler is connected and the windows stay as they are.
  if (!jsc_options_set_boolean("useSharedArrayBuffer", TRUE)) return;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(&on_window_object_cleared), nullptr);
}

}  // namespace qelto::platform::gtk
