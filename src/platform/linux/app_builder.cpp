// The application builder on Linux: a GApplication whose uniqueness on the session bus is the
// single-instance service. GTK and WebKitGTK live in the window module, which only the first
// instance loads: a second launch hands over with nothing but GIO loaded.
#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "src/platform/linux/command_line.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/handover.hpp"
#include "src/platform/linux/window_module.hpp"
#include "src/platform/platform.hpp"

namespace qelto::platform {

enum class service { single_instance, system_opener };

struct app_builder::state {
  std::vector<service> registrations;  // in registration order
  second_launch_handler on_second_launch;
  setup_step setup;
  gtk::gobject_ref<GApplication> app;
  std::unique_ptr<platform::application> application;
  std::vector<std::string> arguments;  // this process's command line
  const std::function<void(const std::string&)>* on_setup_error = nullptr;
  bool setup_done = false;

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data);
};

namespace {

gtk::gobject_ref<GApplication> new_application(const std::string& id, GApplicationFlags flags) {
  return gtk::gobject_ref<GApplication>::adopt(g_application_new(
      id.c_str(), static_cast<GApplicationFlags>(flags | G_APPLICATION_HANDLES_COMMAND_LINE)));
}

// Runs the primary instance's own command line through its registered GApplication, which then
// runs the event loop.
int run_command_line(GApplication* app, std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return g_application_run(app, static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

// Every command line reaches the primary instance: its own (once, when it starts) and each later
// launch's, forwarded over the session bus together with the launch's working directory.
int app_builder::state::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                        gpointer data) {
  auto& state = *static_cast<app_builder::state*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    if (!state.setup_done && state.setup) {
      state.setup_done = true;
      const setup_step step = std::move(state.setup);
      if (auto error = step(*state.application)) (*state.on_setup_error)(*error);
    }
    return EXIT_SUCCESS;
  }
  if (!state.on_second_launch) return EXIT_SUCCESS;
  std::vector<std::string> arguments;
  gint count = 0;
  gchar** raw = g_application_command_line_get_arguments(command_line, &count);
  arguments.reserve(static_cast<std::size_t>(count));
  for (gint index = 0; index < count; ++index) arguments.emplace_back(raw[index]);
  g_strfreev(raw);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  state.on_second_launch(*state.application, std::move(arguments), cwd != nullptr ? cwd : "");
  return EXIT_SUCCESS;
}

app_builder::app_builder() : state_(std::make_unique<state>()) {}
app_builder::~app_builder() = default;

app_builder& app_builder::register_single_instance(second_launch_handler handler) {
  state_->on_second_launch = std::move(handler);
  state_->registrations.push_back(service::single_instance);
  return *this;
}

app_builder& app_builder::register_system_opener() {
  state_->registrations.push_back(service::system_opener);
  return *this;
}

app_builder& app_builder::set_setup(setup_step step) {
  state_->setup = std::move(step);
  return *this;
}

std::optional<std::string> app_builder::build(fixed_context context) {
  const std::string id(context.identity.identifier);
  if (!g_application_id_is_valid(id.c_str())) {
    return "\"" + id + "\" is not a valid application identifier";
  }
  state_->arguments = gtk::own_command_line();
  bool unique = false;
  for (const service registered : state_->registrations) {
    unique = unique || registered == service::single_instance;
  }
  // Built-in services: the application object and its event loop.
  state_->app =
      new_application(id, unique ? static_cast<GApplicationFlags>(0) : G_APPLICATION_NON_UNIQUE);

  for (const service registered : state_->registrations) {
    if (registered != service::single_instance) continue;  // the opener needs no set-up here
    gtk::handover_deadline deadline(gtk::handover_time_limit);
    GError* raw_error = nullptr;
    const bool registered_on_bus =
        g_application_register(state_->app.get(), deadline.cancellable(), &raw_error);
    const gtk::glib_error error(raw_error);
    if (!registered_on_bus && g_cancellable_is_cancelled(deadline.cancellable())) {
      // A running instance holds the name but did not answer in time: give up, opening nothing.
      deadline.drop();
      std::exit(EXIT_SUCCESS);
    }
    if (!registered_on_bus) {
      // The bus name could not be owned: run as a first instance, as when there is no bus.
      state_->app = new_application(id, G_APPLICATION_NON_UNIQUE);
    } else if (g_application_get_is_remote(state_->app.get())) {
      // A second instance: hand the command line and working directory over, then end.
      gtk::hand_over_command_line(state_->app.get(), state_->arguments, deadline);
      deadline.drop();
      std::exit(EXIT_SUCCESS);
    }
  }

  // The only instance: now the display and the web view may be set up.
  std::string error;
  state_->application = gtk::load_window_module(
      gtk::window_module_options{
          .app = state_->app.get(),
          .context = std::move(context),
          .services = gtk::window_module_services(),
      },
      error);
  if (!state_->application) return error;
  g_signal_connect(state_->app.get(), "command-line", G_CALLBACK(&state::on_command_line),
                   state_.get());
  return std::nullopt;
}

int app_builder::run(const std::function<void(const std::string& error)>& on_setup_error) {
  state_->on_setup_error = &on_setup_error;
  return run_command_line(state_->app.get(), state_->arguments);
}

}  // namespace qelto::platform
