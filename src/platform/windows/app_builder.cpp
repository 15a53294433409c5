// The application builder and event loop on Windows.
#include <windows.h>
// windows.h first
#include <objbase.h>

#include <variant>
#include <vector>

#include "src/platform/platform.hpp"
#include "src/platform/windows/application_win32.hpp"
#include "src/platform/windows/dpi_awareness.hpp"
#include "src/platform/windows/single_instance.hpp"

namespace qelto::platform {
namespace {

// Posted to the main thread's own queue before the loop starts: the loop's first message.
constexpr UINT run_setup_message = WM_APP + 1;

struct single_instance_registration {
  second_launch_handler handler;
};
struct system_opener_registration {};
using registration = std::variant<single_instance_registration, system_opener_registration>;

}  // namespace

struct app_builder::state {
  std::vector<registration> registrations;
  setup_step setup;
  std::unique_ptr<windows::application_win32> application;
  std::unique_ptr<windows::instance_lock> instance;
};

app_builder::app_builder() : state_(std::make_unique<state>()) {}

// The single-instance lock and window go before the application they point at.
app_builder::~app_builder() {
  if (!state_) return;
  if (state_->application) state_->application->when_leaving(nullptr);
  state_->instance.reset();
}

app_builder& app_builder::register_single_instance(second_launch_handler handler) {
  state_->registrations.emplace_back(single_instance_registration{std::move(handler)});
  return *this;
}

app_builder& app_builder::register_system_opener() {
  state_->registrations.emplace_back(system_opener_registration{});
  return *this;
}

app_builder& app_builder::set_setup(setup_step step) {
  state_->setup = std::move(step);
  return *this;
}

std::optional<std::string> app_builder::build(fixed_context context) {
  // Before any window of the process, the single-instance service's hidden one included.
  windows::declare_per_monitor_dpi_awareness();
  // The web view and the shell's default actions want a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return "failed to initialise COM (HRESULT " + std::to_string(com) + ")";

  const std::string identifier(context.identity.identifier);
  state_->application = std::make_unique<windows::application_win32>(std::move(context));

  for (auto& entry : state_->registrations) {
    auto* single = std::get_if<single_instance_registration>(&entry);
    if (single == nullptr) continue;  // the opener needs no set-up
    auto claimed = windows::claim_instance(windows::names_for(identifier), *state_->application,
                                           std::move(single->handler));
    if (std::holds_alternative<windows::second_instance>(claimed)) {
      // Handed over: nothing of this process is needed any more.
      state_->application.reset();
      CoUninitialize();
      ExitProcess(0);
    }
    if (auto* failure = std::get_if<windows::setup_failure>(&claimed)) return failure->message;
    state_->instance = std::move(std::get<std::unique_ptr<windows::instance_lock>>(claimed));
    // A launch during the close waits for this process to let go, then opens its own window.
    state_->application->when_leaving([lock = state_->instance.get()] { lock->leaving(); });
  }
  return std::nullopt;
}

int app_builder::run(const std::function<void(const std::string& error)>& on_setup_error) {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes sure the thread has a queue
  PostThreadMessageW(GetCurrentThreadId(), run_setup_message, 0, 0);
  int status = 0;
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      status = 1;
      break;
    }
    if (message.hwnd == nullptr && message.message == run_setup_message) {
      if (state_->setup) {
        setup_step step = std::move(state_->setup);
        state_->setup = nullptr;
        if (auto error = step(*state_->application)) on_setup_error(*error);
      }
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return status;
}

}  // namespace qelto::platform
