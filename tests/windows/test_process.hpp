// Starting the test host (windows_host.exe, beside the test program) as a separate process.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace qelto::test {

// The full path of a file in the test program's own folder.
inline std::wstring beside_test_program(const std::wstring& name) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

class child_process {
 public:
  // `arguments` follow the host's quoted path on its command line.
  explicit child_process(const std::wstring& arguments, const wchar_t* working_directory = nullptr,
                         HANDLE standard_error = nullptr) {
    std::wstring command = L"\"" + beside_test_program(L"windows_host.exe") + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (standard_error != nullptr) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
      startup.hStdError = standard_error;
    }
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, standard_error != nullptr, 0,
                       nullptr, working_directory, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      id_ = info.dwProcessId;
    }
  }
  ~child_process() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  [[nodiscard]] bool started() const { return process_ != nullptr; }
  [[nodiscard]] DWORD process_id() const { return id_; }

  // The exit code, or nothing if the process is still running after `limit`.
  std::optional<DWORD> wait(std::chrono::milliseconds limit) {
    if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

}  // namespace qelto::test
