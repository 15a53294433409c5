// A stand-in for WebView2Loader.dll with the one export the runtime check asks for: it answers
// with the version in the environment variable QELTO_FAKE_WEBVIEW2_VERSION, or with "not found".
#include <windows.h>
// windows.h first
#include <objbase.h>

#include <cwchar>

// clang-format 14 and 19 indent the wrapped name differently: kept as it is.
// clang-format off
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  // clang-format on
  *version = nullptr;
  wchar_t value[64];
  const DWORD length = GetEnvironmentVariableW(L"QELTO_FAKE_WEBVIEW2_VERSION", value, 64);
  if (length == 0 || length >= 64) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, value, length + 1);
  *version = copy;
  return S_OK;
}
