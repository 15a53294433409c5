/*
 * Obtains the application object from the window module in one of two ways, chosen at build time.
 * With QELTO_LINKED_WINDOW_MODULE defined, the entry point is called directly; otherwise the
 * module is opened from the executable's folder and its entry point looked up by name. Both ways
 * put the raw pointer into a unique_ptr, which takes ownership.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "src/platform/linux/window_module.hpp"

#ifdef QELTO_LINKED_WINDOW_MODULE
// Sanitizer builds link the module in (see CMakeLists.txt).
extern "C" qelto::platform::application* qelto_create_window_application(
    qelto::platform::gtk::window_module_options options, std::string& error);
#endif

namespace qelto::platform::gtk {

#ifdef QELTO_LINKED_WINDOW_MODULE

std::unique_ptr<application> load_window_module(window_module_options options, std::string& error) {
  return std::unique_ptr<application>(qelto_create_window_application(std::move(options), error));
}

#else

namespace {

std::string executable_folder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return ".";
  // readlink writes no terminating null, so the returned length bounds the text.
  const std::string executable(path.data(), static_cast<std::size_t>(length));
  const auto slash = executable.rfind('/');
  // For "/app" this gives an empty folder, and the slash added by load_window_module still makes a
  // valid path.
  return slash == std::string::npos ? "." : executable.substr(0, slash);
}

}  // namespace

std::unique_ptr<application> load_window_module(window_module_options options, std::string& error) {
  const std::string path = executable_folder() + "/" + window_module_file;
  // Kept loaded for the life of the process: the application object's code lives there.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    error = "unable to load " + path + ": " + (reason != nullptr ? reason : "unknown error");
    return nullptr;
  }
  void* symbol = dlsym(module, window_module_entry_name);
  if (symbol == nullptr) {
    error = path + " has no " + window_module_entry_name;
    return nullptr;
  }
  auto entry = reinterpret_cast<window_module_entry>(symbol);
  return std::unique_ptr<application>(entry(std::move(options), error));
}

#endif

}  // namespace qelto::platform::gtk
