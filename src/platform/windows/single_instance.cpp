#include "src/platform/windows/single_instance.hpp"

#include <shellapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/handoff/payload.hpp"
#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform::windows {
namespace {

constexpr int handoff_searches = 40;
constexpr DWORD search_interval_ms = 25;
constexpr UINT handoff_timeout_ms = 10'000;
// How long a launch that met a closing instance waits for it to let go, asking again this often.
constexpr auto leaving_wait = std::chrono::milliseconds(handoff_timeout_ms);
constexpr DWORD leaving_poll_ms = 250;

// The creation data, kept in GWLP_USERDATA from WM_CREATE to WM_DESTROY.
struct handoff_target {
  application_handle* app;
  second_launch_handler handler;
  bool leaving = false;
};

std::u16string as_u16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::wstring current_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring directory(needed, L'\0');
  const DWORD written = GetCurrentDirectoryW(needed, directory.data());
  if (written == 0 || written >= needed) return {};
  directory.resize(written);
  return directory;
}

// The command line split by the system's usual rules, program path first.
std::vector<std::u16string> command_line_elements() {
  std::vector<std::u16string> elements;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return elements;
  for (int i = 0; i < count; ++i) elements.push_back(as_u16(argv[i]));
  LocalFree(argv);
  return elements;
}

// A later launch (the lock exists, `mutex` is its handle, not owned): hands over; when the running
// instance is closing, or has no window any more, takes the lock once it is free, asking the
// instance again meanwhile in case another launch took the lock first. True when this process
// now owns the lock.
bool took_lock_from_leaving_instance(const instance_names& names, HANDLE mutex) {
  handoff_system system;
  const auto deadline = std::chrono::steady_clock::now() + leaving_wait;
  for (;;) {
    const handoff_outcome outcome = hand_off(names, system);
    if (outcome == handoff_outcome::taken || outcome == handoff_outcome::no_answer) return false;
    if (mutex == nullptr) return false;
    const DWORD wait = outcome == handoff_outcome::instance_leaving ? leaving_poll_ms : 0;
    const DWORD waited = WaitForSingleObject(mutex, wait);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return true;
    if (outcome == handoff_outcome::no_window) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace

HWND handoff_system::find_window(const wchar_t* window_class, const wchar_t* title) {
  return FindWindowW(window_class, title);
}

void handoff_system::sleep(DWORD milliseconds) {
  Sleep(milliseconds);
}

DWORD handoff_system::window_process(HWND window) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner;
}

bool handoff_system::window_exists(HWND window) {
  return IsWindow(window) != FALSE;
}

void handoff_system::allow_set_foreground_window(DWORD process) {
  AllowSetForegroundWindow(process);
}

std::optional<LRESULT> handoff_system::send_message_timeout(HWND window, UINT message,
                                                            LPARAM l_param, UINT flags,
                                                            UINT timeout_ms) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, message, 0, l_param, flags, timeout_ms, &answer) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(answer);
}

handoff_outcome hand_off(const instance_names& names, handoff_system& system) {
  HWND target = nullptr;
  for (int search = 1; search <= handoff_searches; ++search) {
    target = system.find_window(names.window_class.c_str(), names.window_title.c_str());
    if (target != nullptr || search == handoff_searches) break;
    system.sleep(search_interval_ms);
  }
  if (target == nullptr) return handoff_outcome::no_window;

  // The running instance may then bring its window to the foreground.
  const DWORD owner = system.window_process(target);
  if (owner != 0) system.allow_set_foreground_window(owner);

  const std::string payload =
      handoff::encode_payload(as_u16(current_directory()), command_line_elements());
  COPYDATASTRUCT data{};
  data.dwData = handoff::message_id;
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = const_cast<char*>(payload.data());
  const auto answer = system.send_message_timeout(
      target, WM_COPYDATA, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, handoff_timeout_ms);
  // A window destroyed while the message waited: the instance is on its way out.
  if (!answer) {
    return system.window_exists(target) ? handoff_outcome::no_answer
                                        : handoff_outcome::instance_leaving;
  }
  return *answer == handoff_refused_leaving ? handoff_outcome::instance_leaving
                                            : handoff_outcome::taken;
}

instance_names names_for(std::string_view identifier) {
  const std::wstring base = to_wide(identifier);
  return {base + L"-sim", base + L"-sic", base + L"-siw"};
}

instance_lock::instance_lock(HANDLE mutex, HWND window, std::wstring window_class)
    : mutex_(mutex), window_(window), window_class_(std::move(window_class)) {}

// The window goes before the lock: a launch that then takes the lock is the only instance a
// later launch finds.
instance_lock::~instance_lock() {
  DestroyWindow(window_);
  UnregisterClassW(window_class_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_ != nullptr) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

void instance_lock::leaving() {
  if (auto* target = reinterpret_cast<handoff_target*>(GetWindowLongPtrW(window_, GWLP_USERDATA))) {
    target->leaving = true;
  }
}

LRESULT CALLBACK handoff_window_procedure(HWND window, UINT message, WPARAM w_param,
                                          LPARAM l_param) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l_param);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l_param);
      auto* target = reinterpret_cast<handoff_target*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (data == nullptr || target == nullptr) return handoff_taken;
      // Its windows are on their way out: the launch is to wait and run on its own.
      if (target->leaving) return handoff_refused_leaving;
      auto launch = handoff::decode_message(data->dwData, data->lpData, data->cbData);
      if (launch) {
        target->handler(*target->app, std::move(launch->arguments),
                        std::move(launch->working_directory));
      }
      return handoff_taken;
    }
    case WM_DESTROY:
      delete reinterpret_cast<handoff_target*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    default:
      return DefWindowProcW(window, message, w_param, l_param);
  }
}

claim_result claim_instance(const instance_names& names, application_handle& app,
                            second_launch_handler handler) {
  // Without a namespace prefix the mutex lives in this logon session's namespace.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
  if (GetLastError() == ERROR_ALREADY_EXISTS && !took_lock_from_leaving_instance(names, mutex)) {
    if (mutex != nullptr) CloseHandle(mutex);
    return second_instance{};
  }
  // Any other outcome, a failure to create the mutex included, makes this the first instance.

  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = handoff_window_procedure;
  window_class.hInstance = module;
  window_class.lpszClassName = names.window_class.c_str();
  if (RegisterClassExW(&window_class) == 0) {
    const DWORD error = GetLastError();
    if (mutex != nullptr) CloseHandle(mutex);
    return setup_failure{"failed to register the single-instance window class: " +
                         system_error_text(error)};
  }

  auto target = std::make_unique<handoff_target>(handoff_target{&app, std::move(handler)});
  // A top-level window (not message-only) so that FindWindowW finds it; it never shows anything.
  HWND window =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                      names.window_class.c_str(), names.window_title.c_str(), 0, 0, 0, 0, 0,
                      nullptr, nullptr, module, target.get());
  if (window == nullptr) {
    const DWORD error = GetLastError();
    UnregisterClassW(names.window_class.c_str(), module);
    if (mutex != nullptr) CloseHandle(mutex);
    return setup_failure{"failed to create the single-instance window: " +
                         system_error_text(error)};
  }
  target.release();  // the window's from WM_CREATE on
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  return std::make_unique<instance_lock>(mutex, window, names.window_class);
}

}  // namespace qelto::platform::windows
