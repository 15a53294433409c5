#include "src/platform/linux/downloads.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "src/platform/linux/frame_downloads.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/start_probe.hpp"
#include "src/webview/download_failure.hpp"
#include "src/webview/download_names.hpp"

namespace qelto::platform::gtk {
namespace {

constexpr int download_folder_mode = 0755;
constexpr int download_file_mode = 0644;
constexpr unsigned most_copies = 9999;

// The XDG download folder, or ~/Downloads when the user's folders name none.
std::string download_folder() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    return configured;
  }
  const glib_string fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

struct download_owner {
  GApplication* app;
  std::string path;  // where it is saved, once decided
  std::string name;  // the name it is saved under, or would have been
};

// One line on standard error and a notification that says why.
void report_failure(const download_owner& owner, const std::string& reason) {
  const std::string text = download_failure_text(owner.name, reason);
  std::fprintf(stderr, "download failed: %s\n", text.c_str());
  const std::string title(download_failed_title);
  auto notification = gobject_ref<GNotification>::adopt(g_notification_new(title.c_str()));
  g_notification_set_body(notification.get(), text.c_str());
  g_application_send_notification(owner.app, ("download-failed-" + owner.name).c_str(),
                                  notification.get());
}

// Reports why, then cancels: the "failed" that follows is the cancel, reported already.
void give_up(WebKitDownload* download, const download_owner& owner, const std::string& reason) {
  report_failure(owner, reason);
  webkit_download_cancel(download);
}

// The first free name, taken by creating the file: two downloads at once cannot pick the same.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& owner = *static_cast<download_owner*>(data);
  const std::string folder = download_folder();
  const std::string name = plain_download_name(suggested != nullptr ? suggested : "");
  owner.name = name;
  if (g_mkdir_with_parents(folder.c_str(), download_folder_mode) != 0) {
    give_up(download, owner, "unable to create the folder " + folder + ": " + g_strerror(errno));
    return TRUE;
  }
  for (unsigned copy = 0; copy <= most_copies; ++copy) {
    const std::string numbered = numbered_download_name(name, copy);
    const glib_string path(g_build_filename(folder.c_str(), numbered.c_str(), nullptr));
    const int file = open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, download_file_mode);
    if (file < 0) {
      const int error = errno;
      if (classify_create_error(error) == name_attempt::taken) continue;
      give_up(download, owner, "unable to save in " + folder + ": " + g_strerror(error));
      return TRUE;
    }
    close(file);
    owner.path = path.get();
    owner.name = numbered;
    // The empty file just made is ours to replace.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, owner.path.c_str());
    return TRUE;
  }
  // No free name: save nothing rather than replace a file.
  give_up(download, owner, "every name from " + name + " on is taken in " + folder);
  return TRUE;
}

void on_finished(WebKitDownload*, gpointer data) {
  const auto& owner = *static_cast<const download_owner*>(data);
  if (owner.path.empty()) return;
  const glib_string name(g_path_get_basename(owner.path.c_str()));
  auto notification = gobject_ref<GNotification>::adopt(g_notification_new("Download finished"));
  g_notification_set_body(notification.get(), name.get());
  g_application_send_notification(owner.app, ("download-" + owner.path).c_str(),
                                  notification.get());
}

// A failed download leaves no empty file behind under its name, and says why unless the user
// (or the shell, which has said why already) cancelled it.
void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& owner = *static_cast<download_owner*>(data);
  const bool cancelled =
      error != nullptr &&
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (!cancelled && !owner.name.empty()) {
    report_failure(owner, error != nullptr ? error->message : "unknown error");
  }
  if (owner.path.empty()) return;
  GStatBuf status{};
  if (g_stat(owner.path.c_str(), &status) == 0 && status.st_size == 0) {
    g_unlink(owner.path.c_str());
  }
  owner.path.clear();  // "finished" follows "failed"
}

void release_owner(gpointer data, GClosure*) {
  delete static_cast<download_owner*>(data);
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  if (is_start_check(download)) return;  // the shell's own, ended once its headers are in
  if (!may_start_download(download)) {
    webkit_download_cancel(download);
    return;
  }
  auto* owner = new download_owner{static_cast<GApplication*>(data), {}, {}};
  // The three handlers share the owner; it goes when the download does.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), owner);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), owner);
  g_signal_connect_data(download, "finished", G_CALLBACK(on_finished), owner, release_owner,
                        GConnectFlags{});
}

}  // namespace

void attach_downloads(WebKitNetworkSession* session, GApplication* app) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), app);
}

}  // namespace qelto::platform::gtk
