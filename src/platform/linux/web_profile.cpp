/*
 * Prepares the profile's folders on disk, then builds the network session and web context on them
 * and hands both back together. A missing extension or a data folder that cannot be created ends
 * the work early with an error text, before any engine object exists, while an unwritable data
 * folder is only reported and carried along in the result. The databases are checked before the
 * session that opens them is made, and the context is fully configured before it is returned.
 */
#include "src/platform/linux/web_profile.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "src/platform/linux/data_folder_check.hpp"
#include "src/platform/linux/local_scheme.hpp"
#include "src/platform/linux/profile_check.hpp"
#include "src/platform/linux/top_level_navigation.hpp"
#include "src/platform/linux/web_memory.hpp"
#include "src/platform/linux/web_settings.hpp"

namespace qelto::platform::gtk {
namespace {

// Full access for the owner, none for group or others. It applies to folders created here; an
// existing folder keeps its mode.
constexpr int private_folder_mode = 0700;
constexpr const char* cookie_file_name = "cookies.sqlite";

// The copy supplies the terminating null that g_build_filename needs and a string_view does not
// promise.
glib_string user_folder(const char* base, std::string_view identifier) {
  const std::string name(identifier);
  return glib_string(g_build_filename(base, name.c_str(), nullptr));
}

// Follows the link to the running binary, so "/opt/till/app" gives "/opt/till" whatever the
// working directory is. If the link cannot be read, the result is the working directory.
std::string executable_folder() {
  const glib_string executable(g_file_read_link("/proc/self/exe", nullptr));
  if (!executable) return ".";
  const glib_string folder(g_path_get_dirname(executable.get()));
  return folder.get();
}

}  // namespace

std::variant<web_profile, std::string> open_web_profile(
    const fixed_context& context, decltype(shell_services::serve_page_request) serve_page,
    std::string_view start_address) {
  const std::string extension_folder =
      executable_folder() + "/" + std::string(web_extension_folder);
  const std::string extension = extension_folder + "/" + std::string(web_extension_file);
  // Without it, nothing would tell the top-level document's navigations from those of frames.
  if (!g_file_test(extension.c_str(), G_FILE_TEST_IS_REGULAR)) {
    return "unable to find the web process extension " + extension;
  }

  const glib_string data_folder = user_folder(g_get_user_data_dir(), context.identity.identifier);
  if (g_mkdir_with_parents(data_folder.get(), private_folder_mode) != 0) {
    // Saved at once, since the allocations made while building the text may change errno.
    const int code = errno;
    return std::string("unable to create the data folder ") + data_folder.get() + ": " +
           g_strerror(code);
  }
  const glib_string cookie_file(g_build_filename(data_folder.get(), cookie_file_name, nullptr));
  auto write_problem = data_folder_write_problem(data_folder.get(), cookie_file.get());
  if (write_problem) {
    std::fprintf(stderr,
                 "the data folder %s cannot be written (%s): sign-in and stored data will "
                 "not last\n",
                 data_folder.get(), write_problem->c_str());
  }
  const glib_string cache_folder = user_folder(g_get_user_cache_dir(), context.identity.identifier);
  // Before the engine opens them: the databases it never repairs by itself, and those it would
  // replace by itself, losing what they held.
  check_profile_database(std::filesystem::path(data_folder.get()) / cookie_file_name);
  check_profile_database(std::filesystem::path(cache_folder.get()) / "HSTS" /
                         "hsts-storage.sqlite");
  for (const auto& database : storage_databases(data_folder.get())) {
    check_profile_database(database);
  }

  // Has to precede the session: the limits reach only network processes started afterwards.
  bound_network_process_memory();
  auto session = gobject_ref<WebKitNetworkSession>::adopt(
      webkit_network_session_new(data_folder.get(), cache_folder.get()));
  // Cookies are kept in memory unless given a file: the hosted application's sign-in would not
  // survive a restart.
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(session.get()), cookie_file.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  auto web_context = new_bounded_web_context();
  webkit_web_context_set_web_process_extensions_directory(web_context.get(),
                                                          extension_folder.c_str());
  const std::string start(start_address);
  // The variant starts with a floating reference, which the context takes over, so nothing is
  // released here.
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      web_context.get(), g_variant_new(web_extension_data_type, start.c_str()));
  // Before the start address's first check, which is the first request to carry them.
  set_page_languages(web_context.get());
  register_local_scheme(
      web_context.get(), session.get(), context.pages, serve_page, start_address,
      product_user_agent(context.identity.product_name, context.identity.version));
  // The folder's text is copied into the result, because data_folder frees its own on return.
  return web_profile{std::move(web_context), std::move(session), data_folder.get(),
                     std::move(write_problem)};
}

}  // namespace qelto::platform::gtk
