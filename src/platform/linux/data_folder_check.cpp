/*
 * Finds out by trial whether a data folder takes writes: it writes and removes a small file, then
 * checks the cookie file, and returns the first problem as text.
 */
#include "src/platform/linux/data_folder_check.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {

std::optional<std::string> data_folder_write_problem(const std::string& folder,
                                                     const std::string& cookie_file) {
  const glib_string pattern(g_build_filename(folder.c_str(), ".write-check-XXXXXX", nullptr));
  // g_mkstemp replaces the X's in the pattern with the name it chose, which g_unlink needs below.
  const int file = g_mkstemp(pattern.get());
  if (file < 0) return std::string("unable to create a file in it: ") + g_strerror(errno);
  // A full disk still lets an empty file be made; a byte on disk needs a block.
  const char byte = 0;
  const bool written = write(file, &byte, 1) == 1 && fsync(file) == 0;
  // Saved at once, because close and g_unlink can change errno.
  const int write_error = errno;
  close(file);
  g_unlink(pattern.get());
  if (!written) return std::string("unable to write a file in it: ") + g_strerror(write_error);
  // A cookie file that does not exist yet is no problem.
  if (g_file_test(cookie_file.c_str(), G_FILE_TEST_EXISTS) &&
      access(cookie_file.c_str(), W_OK) != 0) {
    return "unable to write " + cookie_file + ": " + g_strerror(errno);
  }
  return std::nullopt;
}

}  // namespace qelto::platform::gtk
