// The single-instance service: one running instance per logon session, found by later launches
// through a named mutex and a hidden top-level window that takes their WM_COPYDATA handoff.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/platform/platform.hpp"

namespace qelto::platform::windows {

struct instance_names {
  std::wstring mutex;         // identifier + "-sim"
  std::wstring window_class;  // identifier + "-sic"
  std::wstring window_title;  // identifier + "-siw"
};

[[nodiscard]] instance_names names_for(std::string_view identifier);

// What the first instance holds: the lock and the handoff window, released when destroyed.
class instance_lock {
 public:
  instance_lock(HANDLE mutex, HWND window, std::wstring window_class);
  ~instance_lock();
  instance_lock(const instance_lock&) = delete;
  instance_lock& operator=(const instance_lock&) = delete;

  [[nodiscard]] HWND handoff_window() const { return window_; }

  // From now on this instance is closing: a later launch is told so and waits to become the
  // running instance itself, rather than handing over to a window that is about to go.
  void leaving();

 private:
  HANDLE mutex_;
  HWND window_;
  std::wstring window_class_;
};

struct second_instance {};  // the launch was handed to the running instance
struct setup_failure {
  std::string message;
};

using claim_result = std::variant<std::unique_ptr<instance_lock>, second_instance, setup_failure>;

// Detection, on the main thread: the first instance gets its lock and handoff window, whose
// messages call `handler` with `app`; a second instance hands its launch over (or gives up after
// about a second) and gets `second_instance`, having created no window. A launch that meets an
// instance which is closing waits, up to 10 s, for it to let go of the lock, and is then the
// first instance itself; past that it gets `second_instance` too.
[[nodiscard]] claim_result claim_instance(const instance_names& names, application_handle& app,
                                          second_launch_handler handler);

// The calls a later launch makes to reach the running instance. Tests record them through this
// seam: Wine enforces no foreground lock, so the effect of AllowSetForegroundWindow cannot be
// seen there.
class handoff_system {
 public:
  virtual ~handoff_system() = default;
  [[nodiscard]] virtual HWND find_window(const wchar_t* window_class, const wchar_t* title);
  virtual void sleep(DWORD milliseconds);
  [[nodiscard]] virtual DWORD window_process(HWND window);  // 0 when unknown
  [[nodiscard]] virtual bool window_exists(HWND window);
  virtual void allow_set_foreground_window(DWORD process);
  // SendMessageTimeoutW with wParam 0: the window's answer, nothing when it failed or timed out.
  [[nodiscard]] virtual std::optional<LRESULT> send_message_timeout(HWND window, UINT message,
                                                                    LPARAM l_param, UINT flags,
                                                                    UINT timeout_ms);
};

// The handoff window's answer to a launch: taken, or refused because the instance is closing.
inline constexpr LRESULT handoff_taken = 1;
inline constexpr LRESULT handoff_refused_leaving = 2;

enum class handoff_outcome {
  taken,             // the running instance took the launch (or answered something else)
  instance_leaving,  // the running instance is closing and took nothing (or its window went
                     // while the message waited)
  no_answer,         // the message failed or timed out, its window still there
  no_window,         // no handoff window was found
};

// A later launch's handoff: looks for the handoff window up to 40 times, 25 ms apart; when found,
// allows its process to take the foreground, then sends this launch's working directory and
// command line as WM_COPYDATA (dwData 1543), waiting at most 10 s for the answer.
handoff_outcome hand_off(const instance_names& names, handoff_system& system);

// The handoff window's procedure, for tests that send it messages directly.
LRESULT CALLBACK handoff_window_procedure(HWND window, UINT message, WPARAM w_param,
                                          LPARAM l_param);

}  // namespace qelto::platform::windows
