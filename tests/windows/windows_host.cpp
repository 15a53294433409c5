// A small program that the Wine tests start as a separate process:
//   first IDENTIFIER RESULT_FILE   a first instance with a minimised plain window labelled main;
//                                  sets the event IDENTIFIER-ready once its handoff window exists,
//                                  writes what its second-launch handler received, then quits
//   second IDENTIFIER [ARGS...]    a later launch: exits 0 after the handoff, 3 if it made a window
//   fail-fast                      ends through the fail-fast facility
//   press-escape TITLE             posts an Escape key press to the focused control of the
//                                  top-level window TITLE
//   close-box TITLE                prints the screen position of the close box of the top-level
//                                  window TITLE, for a real mouse click on it
//   report-exit PROGRAM [ARGS...]  runs PROGRAM (from this folder) with the same standard handles
//                                  and prints its whole 32-bit exit code, which Wine's own exit
//                                  status cuts to 8 bits
#include <windows.h>

#include <cstdio>
#include <string>
#include <variant>

#include "src/platform/windows/single_instance.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/platform/windows/window_operations.hpp"

namespace {

using namespace qelto;
namespace win = qelto::platform::windows;

class plain_window : public web_window {
 public:
  explicit plain_window(HWND window) : window_(window) {}
  void load_url(std::string_view) override {}
  void restore() override { win::restore_window(window_); }
  void show() override { win::show_window(window_); }
  void focus() override { win::focus_window(window_); }

 private:
  HWND window_;
};

class host_app : public application_handle {
 public:
  explicit host_app(HWND main) : main_(main) {}
  web_window* find_window(std::string_view label) override {
    return label == "main" ? &main_ : nullptr;
  }
  void open_with_system(std::string_view) override {}

 private:
  plain_window main_;
};

BOOL CALLBACK count_window(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int run_first(const std::wstring& identifier, const std::wstring& result_file) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"qelto_test_main";
  RegisterClassExW(&window_class);
  HWND main = CreateWindowExW(0, L"qelto_test_main", L"main", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(main, SW_SHOWMINIMIZED);

  host_app app(main);
  const auto handler = [main, result_file](application_handle& handle,
                                           std::vector<std::string> arguments,
                                           std::string working_directory) {
    if (web_window* window = handle.find_window("main")) {
      window->restore();
      window->show();
      window->focus();
    }
    std::string report = "cwd=" + working_directory + "\n";
    for (const auto& argument : arguments) report += "arg=" + argument + "\n";
    report += std::string("iconic=") + (IsIconic(main) ? "1" : "0") + "\n";
    report += std::string("visible=") + (IsWindowVisible(main) ? "1" : "0") + "\n";
    report += std::string("foreground=") + (GetForegroundWindow() == main ? "1" : "0") + "\n";
    if (FILE* file = _wfopen(result_file.c_str(), L"wb")) {
      std::fwrite(report.data(), 1, report.size(), file);
      std::fclose(file);
    }
    PostQuitMessage(0);
  };
  auto claimed = win::claim_instance(win::names_for(win::to_utf8(identifier)), app, handler);
  if (!std::holds_alternative<std::unique_ptr<win::instance_lock>>(claimed)) return 4;

  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (identifier + L"-ready").c_str())) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

int run_second(const std::wstring& identifier) {
  HWND desktop_main = nullptr;
  host_app app(desktop_main);
  auto claimed =
      win::claim_instance(win::names_for(win::to_utf8(identifier)), app,
                          [](application_handle&, std::vector<std::string>, std::string) {});
  if (!std::holds_alternative<win::second_instance>(claimed)) return 4;
  int windows = 0;
  EnumThreadWindows(GetCurrentThreadId(), count_window, reinterpret_cast<LPARAM>(&windows));
  return windows == 0 ? 0 : 3;
}

int press_escape(const wchar_t* title) {
  HWND window = FindWindowW(nullptr, title);
  if (window == nullptr) return 5;
  // The key goes where the dialog's thread has its keyboard focus (its OK button), through the
  // thread's queue, so the dialog's own message loop handles it as it would a typed Escape.
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  HWND target =
      GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr ? info.hwndFocus : window;
  const LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyW(VK_ESCAPE, MAPVK_VK_TO_VSC)) << 16);
  const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
  return PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, down) &&
                 PostMessageW(target, WM_KEYUP, VK_ESCAPE, up)
             ? 0
             : 6;
}

int print_close_box(const wchar_t* title) {
  HWND window = FindWindowW(nullptr, title);
  if (window == nullptr) return 5;
  TITLEBARINFOEX info{};
  info.cbSize = sizeof(info);
  SendMessageW(window, WM_GETTITLEBARINFOEX, 0, reinterpret_cast<LPARAM>(&info));
  RECT box = info.rgrect[5];    // the close button
  if (box.right <= box.left) {  // no answer: the top right corner of the caption instead
    RECT bounds{};
    GetWindowRect(window, &bounds);
    const int size = GetSystemMetrics(SM_CYCAPTION);
    box = RECT{bounds.right - size, bounds.top + 2, bounds.right - 4, bounds.top + size};
  }
  std::printf("%ld %ld\n", (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  return 0;
}

int run_and_report(int argc, wchar_t** argv) {
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(GetModuleFileNameW(nullptr, folder.data(), MAX_PATH));
  folder.resize(folder.find_last_of(L'\\') + 1);
  std::wstring command = L"\"" + folder + argv[2] + L"\"";
  for (int i = 3; i < argc; ++i) command += std::wstring(L" \"") + argv[i] + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::printf("could not start the program: %lu\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  std::printf("exit code 0x%08lX\n", code);
  std::fflush(stdout);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"first" && argc == 4) return run_first(argv[2], argv[3]);
  if (mode == L"second" && argc >= 3) return run_second(argv[2]);
  if (mode == L"fail-fast") platform::fail_fast();
  if (mode == L"press-escape" && argc == 3) return press_escape(argv[2]);
  if (mode == L"close-box" && argc == 3) return print_close_box(argv[2]);
  if (mode == L"report-exit" && argc >= 3) return run_and_report(argc, argv);
  std::fputs("usage: windows_host first|second|fail-fast ...\n", stderr);
  return 2;
}
