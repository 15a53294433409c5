/*
 * Connects a script message handler in the page to the shell's bridge function. Each message is
 * turned into text and passed on with the view's address, the labels and the grants; the answer
 * goes back as a JavaScript string through the reply object before the signal handler returns. The
 * binding that carries the fixed arguments is owned by the signal connection.
 */
#include "src/platform/linux/page_bridge.hpp"

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

struct bridge_binding {
  WebKitWebView* view;  // the binding lives on the view's content manager, no longer than it
  application_handle* app;
  std::span<const config::grant> grants;  // the fixed context's, which outlives the view
  decltype(shell_services::answer_bridge_call) answer;
  std::string window_label;
  std::string webview_label;
};

gboolean on_bridge_call(WebKitUserContentManager*, JSCValue* message,
                        WebKitScriptMessageReply* reply, gpointer data) {
  const auto& binding = *static_cast<const bridge_binding*>(data);
  // A call that is not a text is answered as malformed by the bridge itself.
  glib_string text(jsc_value_is_string(message) ? jsc_value_to_string(message) : g_strdup(""));
  // Read anew for each call, since the view may have moved to another page after the binding was
  // made.
  const char* page_address = webkit_web_view_get_uri(binding.view);
  const std::string answer =
      binding.answer(text.get(), page_address != nullptr ? page_address : "", binding.window_label,
                     binding.webview_label, binding.grants, *binding.app);
  // A JavaScript value belongs to one context, so the answer is created in the one the message
  // came from.
  const auto reply_value = gobject_ref<JSCValue>::adopt(
      jsc_value_new_string(jsc_value_get_context(message), answer.c_str()));
  webkit_script_message_reply_return_value(reply, reply_value.get());
  return TRUE;
}

void release_binding(gpointer data, GClosure*) {
  delete static_cast<bridge_binding*>(data);
}

}  // namespace

void attach_page_bridge(WebKitUserContentManager* manager, WebKitWebView* view,
                        application_handle& app, std::span<const config::grant> grants,
                        const shell_services& services, std::string window_label,
                        std::string webview_label) {
  // The same name serves as the signal's detail and as the registered handler's name; if they
  // differed, no message would reach on_bridge_call.
  const std::string name(services.bridge_handler_name);
  const std::string signal = "script-message-with-reply-received::" + name;
  // Connected before the handler is registered, so that no message arrives unheard.
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_bridge_call),
                        new bridge_binding{view, &app, grants, services.answer_bridge_call,
                                           std::move(window_label), std::move(webview_label)},
                        release_binding, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         nullptr);
}

}  // namespace qelto::platform::gtk
