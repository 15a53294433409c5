// A small program that the Wine tests start as a separate process:
//   first IDENTIFIER RESULT_FILE   a first instance with a minimised plain window labelled main
//                                  whose second-launch handler is the shell's own; sets the event
//                                  IDENTIFIER-ready once its handoff window exists, writes what a
//                                  second launch handed over and the window's state, then quits
//   second IDENTIFIER [ARGS...]    a later launch: exits 0 after the handoff, 3 if it made a
//   window,
//                                  5 if it became the running instance itself
//   fail-fast                      ends through the fail-fast facility
//   press-escape TITLE             posts an Escape key press to the focused control of the
//                                  top-level window TITLE
//   close-box TITLE                prints the screen position of the close box of the top-level
//                                  window TITLE, for a real mouse click on it
//   report-exit PROGRAM [ARGS...]  runs PROGRAM (from this folder, or a full path) with the same
//                                  standard handles and prints its whole 32-bit exit code, which
//                                  Wine's own exit status cuts to 8 bits
//   launch COUNT EXITS SECONDS PROGRAM
//                                  starts COUNT copies of PROGRAM (a full path) at the same
//                                  instant (all created suspended, then resumed together), watches
//                                  their top-level windows until EXITS of them have ended or
//                                  SECONDS have passed, and prints one line per copy:
//                                    exit INDEX CODE MILLISECONDS WINDOWS_SEEN
//                                    running INDEX PID WINDOWS_NOW ERROR_DIALOGS_NOW
//                                  (the copies still running are left running)
//   wait-pid PID SECONDS           waits for process PID to end and prints its exit code
//   window-texts TITLE             prints the text of the top-level window TITLE and of each of
//                                  its child windows, one per line
//   loader-answer DLL              loads the WebView2 loader DLL (a full path) and prints what its
//                                  GetAvailableCoreWebView2BrowserVersionString answers:
//                                    answer HRESULT VERSION   (VERSION "-" when none)
//   exit-after-event NAME MS       creates the event NAME, waits (up to 60 s) until it is set,
//                                  then exits MS milliseconds later: a browser process that ends
//                                  once its web view closed
#include <windows.h>
// windows.h first
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "src/platform/windows/single_instance.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/platform/windows/window_operations.hpp"
#include "src/shell/second_launch.hpp"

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
    on_second_launch(handle, arguments, working_directory);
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
  if (std::holds_alternative<std::unique_ptr<win::instance_lock>>(claimed)) return 5;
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

// A child started with this inherits our standard input, output and error.
STARTUPINFOW with_our_standard_handles() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return startup;
}

int run_and_report(int argc, wchar_t** argv) {
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(GetModuleFileNameW(nullptr, folder.data(), MAX_PATH));
  folder.resize(folder.find_last_of(L'\\') + 1);
  const std::wstring program = argv[2];
  const bool full_path = program.size() > 2 && (program[1] == L':' || program[0] == L'\\');
  std::wstring command = L"\"" + (full_path ? program : folder + program) + L"\"";
  for (int i = 3; i < argc; ++i) command += std::wstring(L" \"") + argv[i] + L"\"";
  STARTUPINFOW startup = with_our_standard_handles();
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

struct watched_process {
  PROCESS_INFORMATION info{};
  bool ended = false;
  DWORD code = 0;
  long long milliseconds = 0;
  int windows_seen = 0;  // most top-level windows the process had at one look
};

struct window_count {
  std::map<DWORD, int> windows;  // by process id
  std::map<DWORD, int> error_dialogs;
};

BOOL CALLBACK count_by_process(HWND window, LPARAM counts) {
  auto& count = *reinterpret_cast<window_count*>(counts);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  ++count.windows[process];
  wchar_t title[16] = {};
  GetWindowTextW(window, title, 16);
  if (IsWindowVisible(window) && std::wstring(title) == L"Error") ++count.error_dialogs[process];
  return TRUE;
}

window_count count_windows() {
  window_count count;
  EnumWindows(count_by_process, reinterpret_cast<LPARAM>(&count));
  return count;
}

int launch_together(int count, int exits_wanted, int seconds, const wchar_t* program) {
  std::vector<watched_process> processes(static_cast<std::size_t>(count));
  const std::wstring command_text = std::wstring(L"\"") + program + L"\"";
  for (auto& process : processes) {
    STARTUPINFOW startup = with_our_standard_handles();
    // Wine on a loaded machine now and then fails a process start with an internal error; a
    // start that fails ten times over is reported.
    bool created = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 10 && !created; ++attempt) {
      if (attempt > 0) Sleep(100);
      std::wstring command = command_text;
      created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &process.info) != 0;
      if (!created) {
        error = GetLastError();
        std::fprintf(stderr, "process start failed (%lu), trying again\n", error);
      }
    }
    if (!created) {
      std::printf("could not start the program: %lu\n", error);
      return 2;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  for (auto& process : processes) ResumeThread(process.info.hThread);

  const auto limit = started + std::chrono::seconds(seconds);
  int exits = 0;
  while (exits < exits_wanted && std::chrono::steady_clock::now() < limit) {
    const window_count windows = count_windows();
    for (auto& process : processes) {
      if (process.ended) continue;
      const auto found = windows.windows.find(process.info.dwProcessId);
      if (found != windows.windows.end() && found->second > process.windows_seen) {
        process.windows_seen = found->second;
      }
      if (WaitForSingleObject(process.info.hProcess, 0) != WAIT_OBJECT_0) continue;
      process.ended = true;
      GetExitCodeProcess(process.info.hProcess, &process.code);
      process.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
      ++exits;
    }
    Sleep(1);
  }
  const window_count windows = count_windows();
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const auto& process = processes[i];
    if (process.ended) {
      std::printf("exit %zu 0x%08lX %lld %d\n", i, process.code, process.milliseconds,
                  process.windows_seen);
    } else {
      const DWORD id = process.info.dwProcessId;
      std::printf("running %zu %lu %d %d\n", i, id,
                  windows.windows.contains(id) ? windows.windows.at(id) : 0,
                  windows.error_dialogs.contains(id) ? windows.error_dialogs.at(id) : 0);
    }
    CloseHandle(process.info.hThread);
    CloseHandle(process.info.hProcess);
  }
  std::fflush(stdout);
  return 0;
}

int wait_for_process(DWORD id, int seconds) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) {
    std::printf("no process %lu\n", id);
    return 2;
  }
  // Said once the handle is held: from then on the exit code stays readable after the end.
  std::printf("waiting for %lu\n", id);
  std::fflush(stdout);
  const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(seconds) * 1000);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (waited != WAIT_OBJECT_0) {
    std::printf("still running\n");
    return 3;
  }
  std::printf("exit code 0x%08lX\n", code);
  std::fflush(stdout);
  return 0;
}

BOOL CALLBACK print_text(HWND window, LPARAM) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  if (!text.empty()) std::printf("%s\n", win::to_utf8(text).c_str());
  return TRUE;
}

int print_window_texts(const wchar_t* title) {
  HWND window = FindWindowW(nullptr, title);
  if (window == nullptr) return 5;
  print_text(window, 0);
  EnumChildWindows(window, print_text, 0);
  std::fflush(stdout);
  return 0;
}

int print_loader_answer(const wchar_t* path) {
  HMODULE loader = LoadLibraryW(path);
  if (loader == nullptr) {
    std::printf("could not load the loader: %lu\n", GetLastError());
    return 2;
  }
  using get_version_fn = HRESULT STDAPICALLTYPE(PCWSTR, LPWSTR*);
  auto* get_version = reinterpret_cast<get_version_fn*>(reinterpret_cast<void (*)()>(
      GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (get_version == nullptr) {
    std::printf("the loader lacks GetAvailableCoreWebView2BrowserVersionString\n");
    return 2;
  }
  wchar_t* version = nullptr;
  const HRESULT result = get_version(nullptr, &version);
  std::printf("answer 0x%08lX %s\n", static_cast<unsigned long>(result),
              version != nullptr ? win::to_utf8(version).c_str() : "-");
  std::fflush(stdout);
  CoTaskMemFree(version);
  return 0;
}

int exit_after_event(const wchar_t* name, int milliseconds) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  if (event == nullptr) return 2;
  const DWORD waited = WaitForSingleObject(event, 60000);
  CloseHandle(event);
  if (waited != WAIT_OBJECT_0) return 3;
  Sleep(static_cast<DWORD>(milliseconds));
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
  if (mode == L"launch" && argc == 6) {
    return launch_together(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), argv[5]);
  }
  if (mode == L"wait-pid" && argc == 4) {
    return wait_for_process(static_cast<DWORD>(_wtoi(argv[2])), _wtoi(argv[3]));
  }
  if (mode == L"window-texts" && argc == 3) return print_window_texts(argv[2]);
  if (mode == L"loader-answer" && argc == 3) return print_loader_answer(argv[2]);
  if (mode == L"exit-after-event" && argc == 4) return exit_after_event(argv[2], _wtoi(argv[3]));
  std::fputs("usage: windows_host first|second|fail-fast ...\n", stderr);
  return 2;
}
