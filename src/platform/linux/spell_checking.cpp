#include "src/platform/linux/spell_checking.hpp"

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/local_origin.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/webview/start_probe.hpp"

namespace qelto::platform::gtk {
namespace {

// A page whose load does not finish (a subresource that never answers) still gets spell
// checking, this long after it committed.
constexpr guint unfinished_page_wait_s = 3;

void enable_spell_checking(WebKitWebContext* context) {
  if (webkit_web_context_get_spell_checking_enabled(context)) return;
  const std::vector<std::string> names = dictionary_names(g_get_language_names());
  // The engine's checker loads its spelling library as soon as it is switched on, with or
  // without a language: under a locale that names none, it stays off.
  if (names.empty()) return;
  std::vector<const char*> languages;
  for (const std::string& name : names) languages.push_back(name.c_str());
  languages.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, languages.data());
}

using context_ref = gobject_ref<WebKitWebContext>;

void delete_context_ref(gpointer data) {
  delete static_cast<context_ref*>(data);
}

gboolean enable_when_idle(gpointer data) {
  enable_spell_checking(static_cast<context_ref*>(data)->get());
  return G_SOURCE_REMOVE;
}

// The frame after the load is being drawn now: once it is (the redraw outranks a low-priority
// idle), spell checking starts.
gboolean enable_after_frame(GtkWidget*, GdkFrameClock*, gpointer data) {
  g_idle_add_full(G_PRIORITY_LOW, enable_when_idle,
                  new context_ref(context_ref::share(static_cast<context_ref*>(data)->get())),
                  delete_context_ref);
  return G_SOURCE_REMOVE;
}

struct first_page_wait {
  context_ref context;
  guint timer = 0;
  bool started = false;
};

void end_wait(gpointer data, GClosure*) {
  auto* wait = static_cast<first_page_wait*>(data);
  if (wait->timer != 0) g_source_remove(wait->timer);
  delete wait;
}

gboolean enable_for_unfinished_page(gpointer data) {
  auto& wait = *static_cast<first_page_wait*>(data);
  wait.timer = 0;
  wait.started = true;
  enable_spell_checking(wait.context.get());
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& wait = *static_cast<first_page_wait*>(data);
  const char* address = webkit_web_view_get_uri(view);
  if (wait.started || address == nullptr ||
      is_local_origin_page(address, config::local_page_scheme)) {
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED && wait.timer == 0) {
    wait.timer = g_timeout_add_seconds(unfinished_page_wait_s, enable_for_unfinished_page, &wait);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    wait.started = true;
    if (wait.timer != 0) g_source_remove(std::exchange(wait.timer, 0U));
    gtk_widget_add_tick_callback(GTK_WIDGET(view), enable_after_frame,
                                 new context_ref(context_ref::share(wait.context.get())),
                                 delete_context_ref);
  }
}

}  // namespace

std::vector<std::string> dictionary_names(const char* const* language_names) {
  std::vector<std::string> names;
  for (const char* const* locale = language_names; *locale != nullptr; ++locale) {
    const std::string_view text(*locale);
    std::string name(text.substr(0, text.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    bool known = false;
    for (const std::string& other : names) known = known || other == name;
    if (!known) names.push_back(std::move(name));
  }
  return names;
}

void start_spell_checking_after_first_page(WebKitWebView* view, WebKitWebContext* context) {
  if (webkit_web_context_get_spell_checking_enabled(context)) return;
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed),
                        new first_page_wait{context_ref::share(context)}, end_wait,
                        GConnectFlags{});
}

}  // namespace qelto::platform::gtk
