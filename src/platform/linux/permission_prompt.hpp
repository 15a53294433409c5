// The question a page's permission request puts to the user: a bar across the top of the main
// window's page that names the site and what it asks for, with Allow and Block.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace qelto::platform::gtk {

class permission_prompt {
 public:
  // Adds the bar, hidden, over `overlay`'s child (the web view); it lives as long as the overlay.
  explicit permission_prompt(GtkOverlay* overlay);
  // The bar may go first (with its window) or last (a late release of the view).
  ~permission_prompt();
  permission_prompt(const permission_prompt&) = delete;
  permission_prompt& operator=(const permission_prompt&) = delete;

  // Shows `question`; `answered` gets true for Allow and false for Block, once.
  void ask(const std::string& question, std::function<void(bool)> answered);
  // Hides the bar without an answer.
  void dismiss();
  [[nodiscard]] bool is_asking() const { return static_cast<bool>(answered_); }

 private:
  static void on_allow(GtkButton*, gpointer self);
  static void on_block(GtkButton*, gpointer self);
  void answer(bool allowed);

  GWeakRef bar_{};  // its label and buttons go with it
  GtkWidget* question_;
  GtkWidget* block_;
  GtkWidget* allow_;
  std::function<void(bool)> answered_;
};

}  // namespace qelto::platform::gtk
