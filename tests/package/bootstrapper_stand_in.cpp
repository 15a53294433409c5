// Stands in for the WebView2 Evergreen bootstrapper, which would download the runtime: it records
// its command line in %LOCALAPPDATA%\webview2-bootstrapper.txt and registers a per-user runtime
// version, as a successful per-user install leaves it.
#include <windows.h>

#include <string>

int wmain() {
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH) == 0) return 1;
  const std::wstring record = std::wstring(folder) + L"\\webview2-bootstrapper.txt";
  HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::wstring line = GetCommandLineW();
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written,
            nullptr);
  CloseHandle(file);

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\EdgeUpdate\\Clients\\"
                      L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return 1;
  }
  const wchar_t version[] = L"120.0.2210.91";
  RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof(version));
  RegCloseKey(key);
  return 0;
}
