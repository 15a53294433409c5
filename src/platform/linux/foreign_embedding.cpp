#include "src/platform/linux/foreign_embedding.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <string>

#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/top_level_navigation.hpp"

namespace qelto::platform::gtk {
namespace {

// Whether the frame's document has the top-level document's origin but a frame of another origin
// above it. Run in a world of the extension's own, where another origin's window is as closed as
// in the page's.
constexpr const char* below_a_foreign_frame =
    "(() => { try { void top.location.href; } catch (error) { return false; } "
    "for (let above = self; above !== top;) { above = above.parent; "
    "try { void above.location.href; } catch (error) { return true; } } return false; })()";

// The script's value in a world of the extension's own; none when the frame has no context.
gobject_ref<JSCValue> evaluate_in_own_world(WebKitFrame* frame, const char* script) {
  static WebKitScriptWorld* const world = webkit_script_world_new();
  auto context =
      gobject_ref<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return {};
  return gobject_ref<JSCValue>::adopt(jsc_context_evaluate(context.get(), script, -1));
}

// The frame's own address is not yet the new document's when its window object is made.
std::string document_address_of(WebKitFrame* frame) {
  const auto address = evaluate_in_own_world(frame, "document.URL");
  if (!address || !jsc_value_is_string(address.get())) return {};
  char* text = jsc_value_to_string(address.get());
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// Each document's window object is made when it commits, before any of its scripts: the report
// reaches the view before anything that the document starts.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (webkit_frame_is_main_frame(frame)) return;
  const auto below = evaluate_in_own_world(frame, below_a_foreign_frame);
  if (below && jsc_value_to_boolean(below.get()) == 0) return;
  const std::string address = document_address_of(frame);
  if (address.empty()) return;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(foreign_embedded_document_message,
                              g_variant_new(foreign_embedded_document_type, address.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace

void report_foreign_embedding() {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(&on_window_object_cleared), nullptr);
}

}  // namespace qelto::platform::gtk
