/*
 * Stacks a dismissible notice above a given widget and returns the column that holds both. The
 * notice's look comes from a style sheet added to the widget's whole display, and its button only
 * hides it, so the column itself stays as built.
 */
#include "src/platform/linux/storage_banner.hpp"

#include <string>

#include "src/platform/linux/compat.hpp"
#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

// The provider applies to the whole display, so each selector starts from the bar's own class to
// leave other widgets alone.
constexpr const char* banner_css =
    ".qelto-storage-banner { background-color: #fdf0c4; color: #1c1917; padding: 8px 12px; }"
    ".qelto-storage-banner label.detail { font-size: smaller; color: #57534e; }";

void dismiss(GtkButton*, gpointer banner) {
  // A hidden child gets no space in its box, so the view grows into the bar's place.
  gtk_widget_set_visible(GTK_WIDGET(banner), FALSE);
}

}  // namespace

GtkWidget* with_storage_banner(GtkWidget* view, std::string_view product_name,
                               std::string_view data_folder) {
  const std::string name(product_name);
  const std::string headline = name +
                               " can't save anything on this computer. You will have to "
                               "sign in again next time, and work not yet sent is lost "
                               "when " +
                               name + " closes.";
  const std::string detail = "Ask for this folder to be made writable: " + std::string(data_folder);

  auto provider = gobject_ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  compat::load_css(provider.get(), banner_css);
  // The display keeps its own reference to the provider, so the local one may go on return.
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(view),
                                             GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GtkWidget* banner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(banner, "qelto-storage-banner");
  gtk_widget_set_name(banner, "storage-banner");
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  // Taking the spare width here pushes the button to the far end.
  gtk_widget_set_hexpand(texts, TRUE);
  GtkWidget* headline_label = gtk_label_new(headline.c_str());
  GtkWidget* detail_label = gtk_label_new(detail.c_str());
  for (GtkWidget* label : {headline_label, detail_label}) {
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_box_append(GTK_BOX(texts), label);
  }
  gtk_widget_add_css_class(detail_label, "detail");
  GtkWidget* close = gtk_button_new_with_label("Dismiss");
  // Without this the button would stretch to the height of the wrapped texts.
  gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
  g_signal_connect(close, "clicked", G_CALLBACK(&dismiss), banner);
  gtk_box_append(GTK_BOX(banner), texts);
  gtk_box_append(GTK_BOX(banner), close);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Only the view expands vertically, so the bar keeps its natural height.
  gtk_widget_set_vexpand(view, TRUE);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_box_append(GTK_BOX(column), banner);
  // The view must have no parent yet: the column becomes its parent here.
  gtk_box_append(GTK_BOX(column), view);
  return column;
}

}  // namespace qelto::platform::gtk
