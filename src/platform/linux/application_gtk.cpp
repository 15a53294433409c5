/*
 * Builds windows, each a web view in an overlay in a GtkWindow, and keeps the record of which are
 * open. create_window opens the shared web profile and the site store on first use, wires the page
 * script, the bridge and the other attachments to a new view, and only then loads the first page.
 * The map entry, the application hold and the "destroy" signal belong together: a new window adds
 * one entry and one hold, and forget_window takes both back. The destructor destroys the remaining
 * windows before it closes the profile they use.
 */
#include "src/platform/linux/application_gtk.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/local_origin.hpp"
#include "src/platform/linux/browser_keys.hpp"
#include "src/platform/linux/compat.hpp"
#include "src/platform/linux/context_menu.hpp"
#include "src/platform/linux/downloads.hpp"
#include "src/platform/linux/early_connection.hpp"
#include "src/platform/linux/foreign_frames.hpp"
#include "src/platform/linux/frame_downloads.hpp"
#include "src/platform/linux/fullscreen_gtk.hpp"
#include "src/platform/linux/heap_trim.hpp"
#include "src/platform/linux/leave_confirmation.hpp"
#include "src/platform/linux/load_failures.hpp"
#include "src/platform/linux/navigation_signals.hpp"
#include "src/platform/linux/page_bridge.hpp"
#include "src/platform/linux/profile_close.hpp"
#include "src/platform/linux/renderer_crash_gtk.hpp"
#include "src/platform/linux/site_permissions.hpp"
#include "src/platform/linux/site_zoom.hpp"
#include "src/platform/linux/spell_checking.hpp"
#include "src/platform/linux/start_load_hold.hpp"
#include "src/platform/linux/storage_banner.hpp"
#include "src/platform/linux/system_opener.hpp"
#include "src/platform/linux/web_memory.hpp"
#include "src/platform/linux/web_settings.hpp"
#include "src/platform/linux/window_icon.hpp"
#include "src/webview/local_pages.hpp"

namespace qelto::platform::gtk {
namespace {

// Scales channels from 0..255 to GDK's 0..1: 255 becomes 1.0 and 51 becomes 0.2.
GdkRGBA to_gdk(rgba_colour colour) {
  constexpr float full = 255.0F;
  const auto channel = [](std::uint8_t value) { return static_cast<float>(value) / full; };
  return GdkRGBA{channel(colour.red), channel(colour.green), channel(colour.blue),
                 channel(colour.alpha)};
}

// Top frames only, at document start: before any script of the page itself.
void add_page_script(WebKitUserContentManager* manager, std::string_view source) {
  // WebKit wants a NUL-terminated string, which a string_view need not be, hence the copy.
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The manager takes its own reference, so the one made here can be dropped.
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The window's own background, behind the web view and visible while it has no page yet.
void paint_window_background(GtkWindow* window, std::string_view label, rgba_colour colour) {
  // The class ties the rule to one window, because the provider below applies to the whole
  // display: label "main" gives the selector window.qelto-window-main. The label goes into the CSS
  // unescaped, so it must consist of characters that a class name allows.
  const std::string css_class = "qelto-window-" + std::string(label);
  const std::string css = "window." + css_class + " { background-color: rgba(" +
                          std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
                          std::to_string(colour.blue) + ", " +
                          std::to_string(colour.alpha / 255.0) + "); }";
  auto provider = gobject_ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  compat::load_css(provider.get(), css.c_str());
  // The display keeps its own reference to the provider, so the rule outlives this function.
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                             GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_add_css_class(GTK_WIDGET(window), css_class.c_str());
}

// Data for one window's "destroy" handler, owned by that signal connection. The map it points to
// is a member of application_gtk, whose destructor therefore destroys the windows first.
struct window_entry_owner {
  std::map<std::string, std::unique_ptr<web_window_gtk>, std::less<>>* windows;
  std::string label;
  GApplication* app;
};

// The last window's end ends the event loop: the application is held once per open window.
void forget_window(GtkWidget*, gpointer data) {
  const auto& owner = *static_cast<const window_entry_owner*>(data);
  owner.windows->erase(owner.label);
  g_application_release(owner.app);
}

// Runs when GObject drops the closure, not before the handler returns, so forget_window can still
// read owner.app after the erase.
void release_owner(gpointer data, GClosure*) {
  delete static_cast<window_entry_owner*>(data);
}

// Every window as the close button closes it; with none open, the event loop just ends.
void close_every_window(GApplication* app) {
  // GTK's list changes as windows close, so strong references are collected first and closing
  // starts only after the walk.
  GListModel* toplevels = gtk_window_get_toplevels();
  std::vector<gobject_ref<GtkWindow>> open;
  for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
    open.push_back(
        gobject_ref<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(toplevels, index))));
  }
  if (open.empty()) g_application_quit(app);
  // This only asks: a close-request handler can keep the window open. The loop then ends through
  // forget_window's releases.
  for (const auto& window : open) gtk_window_close(window.get());
}

}  // namespace

// Moving options.context out leaves options.app usable, as it is a separate plain pointer. The
// session-end callback captures that pointer and not this object.
application_gtk::application_gtk(window_module_options options)
    : app_(options.app),
      context_(std::make_unique<const fixed_context>(std::move(options.context))),
      services_(options.services),
      session_end_(options.app, [app = options.app] { close_every_window(app); }) {
  // The name that desktop notifications (the engine's for the page, and the shell's own) show,
  // instead of the executable's file name. Set once per process: there is one application.
  g_set_application_name(std::string(context_->identity.product_name).c_str());
}

application_gtk::~application_gtk() {
  // Normally none is left: the event loop ends with the last window.
  std::vector<GtkWindow*> open;
  // Destroying a window leads to forget_window, which erases from windows_. Doing that inside a
  // loop over the map would invalidate its iterator, so the pointers are copied first.
  for (const auto& entry : windows_) open.push_back(entry.second->window());
  for (GtkWindow* window : open) gtk_window_destroy(window);
  // Comes after the windows, whose views use the profile's session. If no window was ever created,
  // there is no profile to close.
  if (profile_) close_web_profile(*std::exchange(profile_, std::nullopt), profile_write_limit);
  session_end_.closed();
}

// std::less<> lets the map search by string_view without building a string. The returned pointer
// is borrowed and ends with the window's map entry.
web_window* application_gtk::find_window(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

void application_gtk::open_with_system(std::string_view address) {
  open_with_default_handler(address);
}

// Returns an error text, or nothing on success. Both failures, a label in use and a profile that
// cannot be opened, return before a widget exists, so there is nothing to undo.
std::optional<std::string> application_gtk::create_window(window_spec options) {
  if (windows_.find(options.label) != windows_.end()) {
    return "a window labelled " + options.label + " already exists";
  }
  if (!profile_) {
    // Later windows share this profile. On failure profile_ stays empty, so the next call tries
    // again.
    auto opened = open_web_profile(*context_, services_.serve_page_request, options.start_address);
    if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
    profile_ = std::move(std::get<web_profile>(opened));
    attach_downloads(profile_->session.get(), app_);
    // Must be open before the calls, here and further down, that take *sites_ by reference.
    sites_ = std::make_unique<site_store>(site_store::open(
        std::filesystem::path(g_get_user_data_dir()) / std::string(context_->identity.identifier)));
    share_notification_answers(profile_->context.get(), *sites_);
  }

  auto content = gobject_ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_page_script(content.get(), services_.page_bridge_script);

  // These properties can be set only at construction, so the profile and the content manager must
  // exist by now.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile_->context.get(), "network-session",
                   profile_->session.get(), "user-content-manager", content.get(), nullptr));
  attach_page_bridge(content.get(), view, *this, context_->grants, services_, options.label,
                     options.label);
  share_first_process_with_hosted_app(view);
  apply_web_settings(view, context_->identity.product_name, context_->identity.version);
  attach_foreign_frames(view);
  attach_frame_download_check(view);
  // The hooks are moved out of options and must not be used afterwards; the label, title and start
  // address are still needed below.
  attach_navigation_hooks(view, std::move(options.navigation_hook),
                          std::move(options.new_window_hook), services_.is_allowed,
                          options.start_address);
  // Crash recovery, the load-failure hook and the first load all get this same address.
  const std::string first_page = local_page_address(config::local_page_scheme, options.first_page);
  attach_renderer_crash_recovery(view, first_page);
  attach_context_menu_filter(view);
  attach_start_load_hold(view);
  start_spell_checking_after_first_page(view, profile_->context.get());
  trim_heap_after_first_page(view);
  if (options.load_failed_hook) {
    attach_load_failed_hook(view, std::move(options.load_failed_hook), first_page);
  }
  const GdkRGBA background = to_gdk(options.background);
  webkit_web_view_set_background_color(view, &background);
  // A size request is a minimum. Set on the view, it limits the page area and not the outer
  // window.
  gtk_widget_set_size_request(GTK_WIDGET(view), options.min_inner_width, options.min_inner_height);

  // The view, with the permission questions over its top edge.
  auto* overlay = GTK_OVERLAY(gtk_overlay_new());
  // The overlay takes over the view's floating reference, so the widget tree owns the view from
  // here on.
  gtk_overlay_set_child(overlay, GTK_WIDGET(view));
  attach_site_permissions(view, overlay, *sites_, services_.is_allowed, options.start_address);
  attach_site_zoom(view, *sites_);

  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.inner_width, options.inner_height);
  paint_window_background(window, options.label, options.background);
  GtkWidget* window_content = GTK_WIDGET(overlay);
  // A storage problem does not stop the window: the banner wraps the overlay, and the outermost
  // widget becomes the window's child.
  if (profile_->write_problem) {
    window_content =
        with_storage_banner(window_content, context_->identity.product_name, profile_->data_folder);
  }
  gtk_window_set_child(window, window_content);
  attach_browser_keys(window, view);
  attach_fullscreen(window, view, options.fullscreen);
  confirm_leaving(window, view, leave_answer_limit, options.title);
  close_after_pending_writes(window, view, pending_write_limit);

  // The duplicate check at the top guarantees that this inserts.
  windows_.emplace(options.label, std::make_unique<web_window_gtk>(window, view));
  // Balanced by the release in forget_window: with two windows open there are two holds, and
  // closing one leaves the loop running.
  g_application_hold(app_);
  g_signal_connect_data(window, "destroy", G_CALLBACK(forget_window),
                        new window_entry_owner{&windows_, options.label, app_}, release_owner,
                        GConnectFlags{});

  // Loading starts only now, so that the first page already meets the script and the handlers
  // attached above.
  webkit_web_view_load_uri(view, first_page.c_str());
  gtk_window_present(window);
  open_connection_early(view, options.start_address);
  // The icon once the window is realized (by presenting it): see give_window_the_icon.
  if (context_->default_window_icon) {
    give_window_the_icon(window);
    if (!icon_installed_) install_default_window_icon();
    icon_installed_ = true;
  }
  return std::nullopt;
}

}  // namespace qelto::platform::gtk
