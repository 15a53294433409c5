// Threads and fatal ends on Windows: the context-builder thread, thread names, fail-fast.
#include <windows.h>

#include <memory>

#include "src/platform/platform.hpp"
#include "src/platform/windows/run_time_function.hpp"
#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform {
namespace {

// Windows 10 1607 and later; Wine has both.
using set_thread_description_fn = HRESULT WINAPI(HANDLE, PCWSTR);
using get_thread_description_fn = HRESULT WINAPI(HANDLE, PWSTR*);

// Static initialisation runs on the process's first thread.
const DWORD main_thread_id = GetCurrentThreadId();

struct thread_start {
  std::wstring name;
  std::function<void()> work;
};

DWORD WINAPI thread_main(void* parameter) {
  const std::unique_ptr<thread_start> start(static_cast<thread_start*>(parameter));
  static auto* const set_description = windows::run_time_function<set_thread_description_fn>(
      L"kernel32.dll", "SetThreadDescription");
  if (set_description != nullptr) {
    // The name is for debuggers only, so a failure changes nothing.
    set_description(GetCurrentThread(), start->name.c_str());
  }
  start->work();
  return 0;
}

}  // namespace

std::optional<std::string> run_on_thread(std::string_view name, std::size_t stack_bytes,
                                         std::function<void()> work) {
  auto start =
      std::make_unique<thread_start>(thread_start{windows::to_wide(name), std::move(work)});
  // The size is the stack's reservation, not just its first commit, so the whole of it is usable.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return windows::system_error_text(GetLastError());
  start.release();  // now the thread's
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return std::nullopt;
}

std::string current_thread_name() {
  static auto* const get_description = windows::run_time_function<get_thread_description_fn>(
      L"kernel32.dll", "GetThreadDescription");
  if (get_description != nullptr) {
    wchar_t* description = nullptr;
    if (SUCCEEDED(get_description(GetCurrentThread(), &description)) && description != nullptr) {
      std::string name = windows::to_utf8(description);
      LocalFree(description);
      if (!name.empty()) return name;
    }
  }
  return GetCurrentThreadId() == main_thread_id ? "main" : "<unnamed>";
}

[[noreturn]] void fail_fast() {
#if defined(_MSC_VER)
  __fastfail(FAST_FAIL_FATAL_APP_EXIT);
#else
  // The __fastfail intrinsic's documented form, which mingw lacks: interrupt 0x29 with the code in
  // ecx. FAST_FAIL_FATAL_APP_EXIT is 7; the process ends with STATUS_STACK_BUFFER_OVERRUN.
  asm volatile("int $0x29" : : "c"(7) : "memory");
  __builtin_unreachable();
#endif
}

}  // namespace qelto::platform
