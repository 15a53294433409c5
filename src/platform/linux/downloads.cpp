#include "src/platform/linux/downloads.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <string>

#include "src/platform/linux/gobject_ref.hpp"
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
};

// The first free name, taken by creating the file: two downloads at once cannot pick the same.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& owner = *static_cast<download_owner*>(data);
  const std::string folder = download_folder();
  g_mkdir_with_parents(folder.c_str(), download_folder_mode);
  const std::string name = plain_download_name(suggested != nullptr ? suggested : "");
  for (unsigned copy = 0; copy <= most_copies; ++copy) {
    const glib_string path(
        g_build_filename(folder.c_str(), numbered_download_name(name, copy).c_str(), nullptr));
    const int file = open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, download_file_mode);
    if (file < 0) continue;
    close(file);
    owner.path = path.get();
    // The empty file just made is ours to replace.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, owner.path.c_str());
    return TRUE;
  }
  webkit_download_cancel(download);  // no free name: save nothing rather than replace a file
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

// A failed download leaves no empty file behind under its name.
void on_failed(WebKitDownload*, GError*, gpointer data) {
  auto& owner = *static_cast<download_owner*>(data);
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
  auto* owner = new download_owner{static_cast<GApplication*>(data), {}};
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
