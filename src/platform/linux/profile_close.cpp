#include "src/platform/linux/profile_close.hpp"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelto::platform::gtk {
namespace {

// The file names of the engine's processes, as its launcher starts them.
constexpr std::string_view network_process_file = "WebKitNetworkProcess";
constexpr std::string_view web_process_file = "WebKitWebProcess";
// A closed page's handlers take milliseconds; this is for a page that does work in them on a
// loaded machine, which the wait ends early for once every web process is idle.
constexpr std::chrono::milliseconds page_unload_limit{3000};
// How long the network process has to end by itself once the profile is let go (tens of
// milliseconds, unless a web process outlives the profile) before the web processes left are
// ended.
constexpr std::chrono::milliseconds web_process_grace{500};
// How long a process must have used no processor time to count as done with what it was sent:
// the web processes that the engine keeps after their pages have closed, and the network
// process before those are ended (a web process's messages that the network process has not
// taken when it ends are lost with its connection).
constexpr std::chrono::milliseconds quiet_time{300};
// What the kernel appends to /proc/<pid>/exe once the file was replaced (a package upgrade).
constexpr std::string_view replaced_suffix = " (deleted)";

class process_handle {
 public:
  process_handle(int descriptor, pid_t id) : descriptor_(descriptor), id_(id) {}
  process_handle(process_handle&& other) noexcept : descriptor_(other.descriptor_), id_(other.id_) {
    other.descriptor_ = -1;
  }
  process_handle& operator=(process_handle&&) = delete;
  process_handle(const process_handle&) = delete;
  process_handle& operator=(const process_handle&) = delete;
  ~process_handle() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  [[nodiscard]] int descriptor() const { return descriptor_; }
  [[nodiscard]] pid_t id() const { return id_; }
  void terminate() const { syscall(SYS_pidfd_send_signal, descriptor_, SIGTERM, nullptr, 0); }

 private:
  int descriptor_;
  pid_t id_;
};

// The fields of /proc/<pid>/stat after the name ("pid (name) state ppid ..."; the name may hold
// spaces and parentheses, so the fields start after its last parenthesis); empty when the process
// is gone.
std::string stat_fields(const std::filesystem::path& process_folder) {
  std::ifstream stat_file(process_folder / "stat");
  std::string stat;
  std::getline(stat_file, stat);
  const auto name_end = stat.rfind(')');
  return name_end == std::string::npos ? std::string() : stat.substr(name_end + 1);
}

// The parent's process id.
pid_t parent_of(const std::filesystem::path& process_folder) {
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat_fields(process_folder).c_str(), " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// The file name of the process's executable; empty when it cannot be read.
std::string executable_of(const std::filesystem::path& process_folder) {
  std::error_code error;
  std::string executable = std::filesystem::read_symlink(process_folder / "exe", error).string();
  if (error) return {};
  if (executable.ends_with(replaced_suffix)) {
    executable.resize(executable.size() - replaced_suffix.size());
  }
  return std::filesystem::path(executable).filename().string();
}

struct process_entry {
  pid_t id;
  pid_t parent;
  std::string executable;
};

// Every process of the system, as /proc lists it now.
std::vector<process_entry> process_table() {
  std::vector<process_entry> table;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::filesystem::path& folder = entry->path();
    const std::string name = folder.filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    table.push_back({std::stoi(name), parent_of(folder), executable_of(folder)});
  }
  return table;
}

std::optional<process_handle> open_process(pid_t id) {
  const long descriptor = syscall(SYS_pidfd_open, id, 0);
  if (descriptor < 0) return std::nullopt;
  return process_handle(static_cast<int>(descriptor), id);
}

// A pidfd for each of this process's children that is the engine's network process. A child
// cannot be reaped, and its id reused, before it has exited, so each handle is that process.
std::vector<process_handle> network_processes() {
  std::vector<process_handle> found;
  const pid_t self = getpid();
  for (const auto& process : process_table()) {
    if (process.parent != self || process.executable != network_process_file) continue;
    if (auto handle = open_process(process.id)) found.push_back(std::move(*handle));
  }
  return found;
}

// A pidfd for each of this process's descendants that is one of the engine's web processes, bare
// or in its sandbox (whose own end would leave the web process running). Not a child, so each is
// checked again once its handle holds its id.
std::vector<process_handle> web_processes() {
  const std::vector<process_entry> table = process_table();
  std::vector<pid_t> descendants{getpid()};
  for (std::size_t checked = 0; checked < descendants.size(); ++checked) {
    for (const auto& process : table) {
      if (process.parent == descendants[checked]) descendants.push_back(process.id);
    }
  }
  std::vector<process_handle> found;
  for (const auto& process : table) {
    if (process.executable != web_process_file ||
        std::find(descendants.begin(), descendants.end(), process.id) == descendants.end()) {
      continue;
    }
    auto handle = open_process(process.id);
    if (handle && executable_of("/proc/" + std::to_string(process.id)) == web_process_file) {
      found.push_back(std::move(*handle));
    }
  }
  return found;
}

struct exit_wait {
  std::size_t running;
  bool late = false;
};

struct exit_watch {
  exit_wait* wait;
  bool ended = false;
};

// A pidfd becomes readable once its process has exited.
gboolean on_exit(gint, GIOCondition, gpointer data) {
  auto& watch = *static_cast<exit_watch*>(data);
  watch.ended = true;
  --watch.wait->running;
  return G_SOURCE_REMOVE;
}

gboolean on_late(gpointer data) {
  static_cast<exit_wait*>(data)->late = true;
  return G_SOURCE_REMOVE;
}

// Waits in the event loop (the engine ends its side of a process that has exited there), until
// every one of `processes` has exited or `deadline` has passed; true in the first case.
bool wait_for_exit(const std::vector<process_handle>& processes,
                   std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (processes.empty()) return true;
  if (left.count() <= 0) return false;
  exit_wait wait{processes.size()};
  std::vector<exit_watch> watches(processes.size(), exit_watch{&wait});
  std::vector<guint> sources;
  for (std::size_t index = 0; index < processes.size(); ++index) {
    sources.push_back(
        g_unix_fd_add(processes[index].descriptor(), G_IO_IN, &on_exit, &watches[index]));
  }
  const guint timer = g_timeout_add(static_cast<guint>(left.count()), &on_late, &wait);
  while (wait.running > 0 && !wait.late) g_main_context_iteration(nullptr, TRUE);
  if (!wait.late) g_source_remove(timer);
  for (std::size_t index = 0; index < watches.size(); ++index) {
    if (!watches[index].ended) g_source_remove(sources[index]);
  }
  return wait.running == 0;
}

// First, while the page is visible, two animation frames: the page has been drawn and presented
// once more (see repaint_whole_page), and the window may go off the screen. Then a request to
// the network process's storage manager, which takes the page's requests in the order sent: its
// answer comes after the page's earlier local-storage writes have been applied. (This engine has
// no navigator.storage.) Run in a world of its own, so that the page's scripts cannot stand in
// for it, and answered with messages: a script call that waited for the answer would hold the
// view, and with it the profile, for as long as the network process gives none.
constexpr const char* storage_round_trip_world = "qelto-close";
constexpr const char* storage_round_trip_handler = "qelto_close";
constexpr int page_presented_message = 1;
constexpr int writes_applied_message = 2;
constexpr const char* storage_round_trip_script =
    "(async () => { const post = (what) => window.webkit.messageHandlers.qelto_close"
    ".postMessage(what); "
    "if (document.visibilityState === 'visible') await new Promise((drawn) => "
    "requestAnimationFrame(() => requestAnimationFrame(drawn))); post(1); "
    "try { await indexedDB.databases(); } catch (error) {} post(2); })(); 0";

// A page too busy to draw keeps its window on the screen no longer than this.
constexpr std::chrono::milliseconds presentation_limit{300};

// Once a page element has been full screen, the engine waits for the page's next presented
// picture to finish leaving it, and that wait ends in the view: a view finalized before it ends
// crashes the process. Drawing without GL, a page that does not change presents nothing, so the
// wait would outlast the window. A change of the view's background (and back) makes the web
// process draw the whole page again, and so present it.
void repaint_whole_page(WebKitWebView* view) {
  constexpr double step = 1.0 / 255.0;
  GdkRGBA background{};
  webkit_web_view_get_background_color(view, &background);
  GdkRGBA nudged = background;
  nudged.red =
      static_cast<float>(background.red < 0.5F ? background.red + step : background.red - step);
  webkit_web_view_set_background_color(view, &nudged);
  webkit_web_view_set_background_color(view, &background);
}

constexpr const char* close_state_key = "qelto-close-state";

// Kept on the window.
struct close_state {
  WebKitWebView* view;
  std::chrono::milliseconds limit;
  bool requested = false;
  guint timer = 0;       // while the round trip runs
  guint hide_timer = 0;  // while the window is on the screen
};

close_state& state_of(GtkWindow* window) {
  return *static_cast<close_state*>(g_object_get_data(G_OBJECT(window), close_state_key));
}

// Off the screen: the page runs on unseen until its writes are answered, and the program then
// waits for the profile with no window left.
void hide_window(GtkWindow* window) {
  close_state& state = state_of(window);
  if (state.hide_timer != 0) g_source_remove(std::exchange(state.hide_timer, 0U));
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window)));
}

gboolean on_presentation_late(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  state_of(window).hide_timer = 0;
  hide_window(window);
  return G_SOURCE_REMOVE;
}

gboolean destroy_window(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  if (state_of(window).hide_timer != 0)
    g_source_remove(std::exchange(state_of(window).hide_timer, 0U));
  gtk_window_destroy(window);
  return G_SOURCE_REMOVE;
}

// The answer: the window goes, unless the time limit has taken it already. Not from inside the
// engine's delivery of the message, which goes on using the view once this returns.
void on_round_trip_done(WebKitUserContentManager*, JSCValue* message, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  close_state& state = state_of(window);
  if (state.timer == 0) return;
  if (jsc_value_to_int32(message) == page_presented_message) {
    hide_window(window);
    return;
  }
  if (jsc_value_to_int32(message) != writes_applied_message) return;
  g_source_remove(std::exchange(state.timer, 0U));
  g_idle_add_full(G_PRIORITY_DEFAULT, &destroy_window, g_object_ref(window), &g_object_unref);
}

gboolean on_round_trip_late(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  state_of(window).timer = 0;
  return destroy_window(window);
}

gboolean on_close_request(GtkWindow* window, gpointer data) {
  auto& state = *static_cast<close_state*>(data);
  if (state.requested) return TRUE;
  state.requested = true;
  repaint_whole_page(state.view);
  state.hide_timer =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(presentation_limit.count()),
                         &on_presentation_late, g_object_ref(window), &g_object_unref);
  state.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(state.limit.count()),
                                   &on_round_trip_late, g_object_ref(window), &g_object_unref);
  webkit_web_view_evaluate_javascript(state.view, storage_round_trip_script, -1,
                                      storage_round_trip_world, nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

void free_close_state(gpointer data) {
  delete static_cast<close_state*>(data);
}

}  // namespace

void close_after_pending_writes(GtkWindow* window, WebKitWebView* view,
                                std::chrono::milliseconds limit) {
  auto* state = new close_state{view, limit};
  g_object_set_data_full(G_OBJECT(window), close_state_key, state, &free_close_state);
  g_signal_connect(window, "close-request", G_CALLBACK(&on_close_request), state);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, storage_round_trip_handler,
                                                              storage_round_trip_world);
  // Disconnected when the window is finalized.
  g_signal_connect_object(
      content, (std::string("script-message-received::") + storage_round_trip_handler).c_str(),
      G_CALLBACK(&on_round_trip_done), window, GConnectFlags{});
}

namespace {

// The processor time (user and system, in clock ticks) that the processes have used, from
// /proc/<pid>/stat (fields 14 and 15); a process gone counts 0.
unsigned long long processor_time(const std::vector<process_handle>& processes) {
  unsigned long long total = 0;
  for (const auto& process : processes) {
    const std::string fields = stat_fields("/proc/" + std::to_string(process.id()));
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (std::sscanf(fields.c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) == 2) {
      total += user + system;
    }
  }
  return total;
}

// Waits in the event loop until the processes have exited, or have used no processor time for
// `quiet` (they have taken and handled what they were sent), or `deadline` has passed; true in
// the first case.
bool wait_for_exit_or_quiet(const std::vector<process_handle>& processes,
                            std::chrono::steady_clock::time_point deadline,
                            std::chrono::milliseconds quiet) {
  constexpr std::chrono::milliseconds step{100};
  unsigned long long used = processor_time(processes);
  auto quiet_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    if (wait_for_exit(processes, std::min(deadline, std::chrono::steady_clock::now() + step))) {
      return true;
    }
    const unsigned long long now_used = processor_time(processes);
    if (now_used != used) {
      used = now_used;
      quiet_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - quiet_since >= quiet) {
      return false;
    }
  }
  return false;
}

}  // namespace

void close_web_profile(web_profile profile, std::chrono::milliseconds limit) {
  // A closed page's web process runs the page's pagehide and unload handlers, hands what they
  // send (beacons, storage) to the network process, and ends: the profile waits for that. Web
  // processes that the engine keeps for later (after a swap to a cross-origin-isolated page, or
  // one that runs a shared worker) end only with the profile, so this wait has a limit of its own.
  wait_for_exit_or_quiet(web_processes(),
                         std::chrono::steady_clock::now() + std::min(limit, page_unload_limit),
                         quiet_time);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Taken while the profile still holds them alive.
  const std::vector<process_handle> processes = network_processes();
  // The last references: the engine ends the session and closes its connection to the network
  // process, which then writes what it still holds and exits.
  profile.session.reset();
  profile.context.reset();
  if (wait_for_exit(processes,
                    std::min(deadline, std::chrono::steady_clock::now() + web_process_grace))) {
    return;
  }
  // The web process that ran a shared worker outlives the context, and while it runs the engine
  // keeps its connection to the network process open: ended, it lets the network process end.
  // Its messages that the network process has not yet taken would go with its connection, so it
  // is ended only once the network process has been quiet for a while.
  if (wait_for_exit_or_quiet(processes, deadline, quiet_time)) return;
  for (const auto& process : web_processes()) process.terminate();
  wait_for_exit(processes, deadline);
}

}  // namespace qelto::platform::gtk
