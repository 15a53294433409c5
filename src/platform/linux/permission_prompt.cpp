/*
 * Shows one question at a time in a bar over a GtkOverlay and hands the user's click to the
 * callback given with it. The constructor builds the bar once, hidden; ask stores the callback,
 * and both buttons end in answer, which hides the bar and calls back. The overlay owns the bar, so
 * later uses first turn the weak reference into a strong one and allow for its being gone.
 */
#include "src/platform/linux/permission_prompt.hpp"

#include <utility>

#include "src/platform/linux/compat.hpp"
#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

constexpr const char* bar_css =
    ".qelto-permission-bar { background: #ffffff; color: #1c2430; padding: 10px 14px;"
    " border-bottom: 1px solid #c9d3de; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.15); }"
    ".qelto-permission-bar label { font-size: 1.05em; }";

void add_style(GtkWidget* widget) {
  auto provider = gobject_ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  compat::load_css(provider.get(), bar_css);
  // The rules reach every widget on the display, so each selector has to start with the bar's own
  // class.
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget),
                                             GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

permission_prompt::permission_prompt(GtkOverlay* overlay)
    : question_(gtk_label_new(nullptr)),
      block_(gtk_button_new_with_label("Block")),
      allow_(gtk_button_new_with_label("Allow")) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  // Takes no reference: the bar stays floating until the overlay takes ownership of it below.
  g_weak_ref_init(&bar_, bar);
  gtk_widget_set_name(bar, "qelto-permission-bar");
  gtk_widget_add_css_class(bar, "qelto-permission-bar");
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
  gtk_widget_set_name(question_, "qelto-permission-question");
  gtk_label_set_wrap(GTK_LABEL(question_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(question_), 0.0F);
  gtk_widget_set_hexpand(question_, TRUE);
  gtk_box_append(GTK_BOX(bar), question_);
  gtk_widget_set_name(block_, "qelto-permission-block");
  g_signal_connect(block_, "clicked", G_CALLBACK(&permission_prompt::on_block), this);
  gtk_box_append(GTK_BOX(bar), block_);
  gtk_widget_set_name(allow_, "qelto-permission-allow");
  gtk_widget_add_css_class(allow_, "suggested-action");
  g_signal_connect(allow_, "clicked", G_CALLBACK(&permission_prompt::on_allow), this);
  gtk_box_append(GTK_BOX(bar), allow_);
  gtk_widget_set_visible(bar, FALSE);
  gtk_overlay_add_overlay(overlay, bar);
  add_style(bar);
}

permission_prompt::~permission_prompt() {
  if (gpointer bar = g_weak_ref_get(&bar_)) {
    // The bar may outlive this object, and a later click would then call a handler with a dangling
    // self.
    g_signal_handlers_disconnect_by_data(block_, this);
    g_signal_handlers_disconnect_by_data(allow_, this);
    g_object_unref(bar);
  }
  g_weak_ref_clear(&bar_);
}

void permission_prompt::ask(const std::string& question, std::function<void(bool)> answered) {
  gpointer bar = g_weak_ref_get(&bar_);
  if (bar == nullptr) {
    // With no bar to ask in, the request counts as blocked, and the callback runs before ask
    // returns.
    answered(false);
    return;
  }
  answered_ = std::move(answered);
  gtk_label_set_text(GTK_LABEL(question_), question.c_str());
  gtk_widget_set_visible(GTK_WIDGET(bar), TRUE);
  g_object_unref(bar);
}

void permission_prompt::dismiss() {
  answered_ = nullptr;
  if (gpointer bar = g_weak_ref_get(&bar_)) {
    gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
    g_object_unref(bar);
  }
}

void permission_prompt::answer(bool allowed) {
  if (!answered_) return;
  // Taken out first because dismiss clears answered_. The callback runs last: hiding the bar after
  // it would also hide, and forget, a question it had just asked.
  auto answered = std::exchange(answered_, nullptr);
  dismiss();
  answered(allowed);  // may ask the next question
}

void permission_prompt::on_allow(GtkButton*, gpointer self) {
  static_cast<permission_prompt*>(self)->answer(true);
}

void permission_prompt::on_block(GtkButton*, gpointer self) {
  static_cast<permission_prompt*>(self)->answer(false);
}

}  // namespace qelto::platform::gtk
