// The single-instance service's time limit: a second launch hands its command line over to the
// running instance within 10 s, or gives up. The running instance answers on the session bus
// both while a launch registers (GApplication asks it for its actions) and when the command line
// arrives; a running instance that is stopped or hung would otherwise hold the launch forever.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {

inline constexpr std::chrono::milliseconds handover_time_limit{10000};

// A cancellable that a thread of its own cancels once the time limit has passed, unless the
// deadline is dropped first. Drops the deadline when destroyed.
class handover_deadline {
 public:
  explicit handover_deadline(std::chrono::milliseconds limit);
  ~handover_deadline();
  handover_deadline(const handover_deadline&) = delete;
  handover_deadline& operator=(const handover_deadline&) = delete;

  [[nodiscard]] GCancellable* cancellable() const { return cancellable_.get(); }
  // What is left of the limit, in whole milliseconds (at least 1).
  [[nodiscard]] int remaining_ms() const;
  // Stops the thread without cancelling; idempotent.
  void drop();

 private:
  gobject_ref<GCancellable> cancellable_;
  std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool dropped_ = false;
  std::thread watcher_;
};

// Sends `arguments` and this process's working directory to the running instance of `app` (a
// registered, remote GApplication), as GApplication's own remote command line does, and waits
// for its answer until the deadline. The outcome is not examined.
void hand_over_command_line(GApplication* app, const std::vector<std::string>& arguments,
                            const handover_deadline& deadline);

}  // namespace qelto::platform::gtk
