#include "src/platform/linux/profile_close.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelto::platform::gtk {
namespace {

// The file names of the engine's processes, as its launcher starts them. A web process may be
// started inside the sandbox's launcher, which is then the child of this process and runs the
// web process's file as an argument.
constexpr std::string_view network_process_file = "WebKitNetworkProcess";
constexpr std::string_view web_process_file = "WebKitWebProcess";
constexpr std::string_view sandbox_launcher_file = "bwrap";
// A closed page's handlers take milliseconds; this is for a page that does work in them on a
// loaded machine.
constexpr std::chrono::milliseconds page_unload_limit{1000};
// What the kernel appends to /proc/<pid>/exe once the file was replaced (a package upgrade).
constexpr std::string_view replaced_suffix = " (deleted)";

class process_handle {
 public:
  explicit process_handle(int descriptor) : descriptor_(descriptor) {}
  process_handle(process_handle&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
  }
  process_handle& operator=(process_handle&&) = delete;
  process_handle(const process_handle&) = delete;
  process_handle& operator=(const process_handle&) = delete;
  ~process_handle() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  [[nodiscard]] int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// The parent's process id from /proc/<pid>/stat ("pid (name) state ppid ..."; the name may hold
// spaces and parentheses, so the fields are read after its last parenthesis).
pid_t parent_of(const std::filesystem::path& process_folder) {
  std::ifstream stat_file(process_folder / "stat");
  std::string stat;
  std::getline(stat_file, stat);
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

std::string executable_file(const std::filesystem::path& process_folder) {
  std::error_code error;
  std::string executable = std::filesystem::read_symlink(process_folder / "exe", error).string();
  if (error) return {};
  if (executable.ends_with(replaced_suffix)) {
    executable.resize(executable.size() - replaced_suffix.size());
  }
  return std::filesystem::path(executable).filename().string();
}

// Whether one of the process's arguments (NUL-separated in /proc/<pid>/cmdline) names `file`.
bool has_argument_file(const std::filesystem::path& process_folder, std::string_view file) {
  std::ifstream command_line(process_folder / "cmdline", std::ios::binary);
  for (std::string argument; std::getline(command_line, argument, '\0');) {
    if (std::filesystem::path(argument).filename() == file) return true;
  }
  return false;
}

bool is_engine_process(const std::filesystem::path& process_folder, std::string_view file) {
  const std::string executable = executable_file(process_folder);
  return executable == file ||
         (executable == sandbox_launcher_file && has_argument_file(process_folder, file));
}

// A pidfd for each of this process's children that runs the engine's program `file`. A child
// cannot be reaped, and its id reused, before it has exited, so each handle is that process.
std::vector<process_handle> engine_processes(std::string_view file) {
  std::vector<process_handle> found;
  const pid_t self = getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::filesystem::path& folder = entry->path();
    const std::string name = folder.filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(folder) != self || !is_engine_process(folder, file)) continue;
    const long descriptor = syscall(SYS_pidfd_open, std::stoi(name), 0);
    if (descriptor >= 0) found.emplace_back(static_cast<int>(descriptor));
  }
  return found;
}

// A pidfd becomes readable once its process has exited.
void wait_for_exit(const std::vector<process_handle>& processes, std::chrono::milliseconds limit) {
  std::vector<pollfd> waiting;
  for (const auto& process : processes) waiting.push_back({process.descriptor(), POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!waiting.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const int ready = poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    std::erase_if(waiting, [](const pollfd& entry) { return entry.revents != 0; });
  }
}

// A request to the network process's storage manager, which takes the page's requests in the
// order sent: its answer comes after the page's earlier local-storage writes have been applied.
// (This engine has no navigator.storage.) Then, while the page is on screen, two animation
// frames: the page has been drawn and presented once more (see repaint_whole_page). Run in a
// world of its own, so that the page's scripts cannot stand in for it, and answered with a
// message: a script call that waited for the answer would hold the view, and with it the
// profile, for as long as the network process gives none.
constexpr const char* storage_round_trip_world = "qelto-close";
constexpr const char* storage_round_trip_handler = "qelto_close";
constexpr const char* storage_round_trip_script =
    "(async () => { try { await indexedDB.databases(); } catch (error) {} "
    "if (document.visibilityState === 'visible') await new Promise((drawn) => "
    "requestAnimationFrame(() => requestAnimationFrame(drawn))); "
    "window.webkit.messageHandlers.qelto_close.postMessage(0); })(); 0";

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
  guint timer = 0;  // while the round trip runs
};

close_state& state_of(GtkWindow* window) {
  return *static_cast<close_state*>(g_object_get_data(G_OBJECT(window), close_state_key));
}

// The answer: the window goes, unless the time limit has taken it already.
void on_round_trip_done(WebKitUserContentManager*, JSCValue*, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  close_state& state = state_of(window);
  if (state.timer == 0) return;
  g_source_remove(std::exchange(state.timer, 0U));
  gtk_window_destroy(window);
}

gboolean on_round_trip_late(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  state_of(window).timer = 0;
  gtk_window_destroy(window);
  return G_SOURCE_REMOVE;
}

gboolean on_close_request(GtkWindow* window, gpointer data) {
  auto& state = *static_cast<close_state*>(data);
  if (state.requested) return TRUE;
  state.requested = true;
  state.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(state.limit.count()),
                                   &on_round_trip_late, g_object_ref(window), &g_object_unref);
  repaint_whole_page(state.view);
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

void close_web_profile(web_profile profile, std::chrono::milliseconds limit) {
  // A closed page's web process runs the page's pagehide and unload handlers, hands what they
  // send (beacons, storage) to the network process, and ends: the profile waits for that. Web
  // processes that the engine keeps for later (after a swap to a cross-origin-isolated page) end
  // only with the profile, so this wait has a limit of its own.
  wait_for_exit(engine_processes(web_process_file), std::min(limit, page_unload_limit));
  // Taken while the profile still holds them alive.
  const std::vector<process_handle> processes = engine_processes(network_process_file);
  // The last references: the engine ends the session and closes its connection to the network
  // process, which then writes what it still holds and exits.
  profile.session.reset();
  profile.context.reset();
  wait_for_exit(processes, limit);
}

}  // namespace qelto::platform::gtk
