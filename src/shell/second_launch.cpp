/*
 * Finds the main window by its label and brings it forward, doing nothing when no window has that
 * label.
 */
#include "src/shell/second_launch.hpp"

#include "config/main_window.hpp"

namespace qelto {

void on_second_launch(application_handle& app, std::vector<std::string> /*arguments*/,
                      std::string /*working_directory*/) {
  web_window* window = app.find_window(config::main_window::label);
  if (window == nullptr) return;
  window->restore();
  window->show();
  window->focus();
}

}  // namespace qelto
