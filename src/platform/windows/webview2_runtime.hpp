// Whether the WebView2 runtime is installed, and what the user is told when it is not.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace qelto::platform::windows {

// The installed runtime's version, asked of the loader's (WebView2Loader.dll's)
// GetAvailableCoreWebView2BrowserVersionString; nothing when the loader DLL is missing, lacks the
// function, or finds no runtime.
[[nodiscard]] std::optional<std::wstring> available_webview2_version(
    const wchar_t* loader = L"WebView2Loader.dll");

inline constexpr wchar_t webview2_download_page[] =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The modal "Error" task dialog for a missing runtime, with no owner; returns when dismissed.
void show_missing_runtime_dialog();

// The dialog's callback: a clicked hyperlink opens its address (lParam) with ShellExecuteW and
// the dialog stays open.
HRESULT CALLBACK missing_runtime_dialog_callback(HWND dialog, UINT notification, WPARAM w_param,
                                                 LPARAM l_param, LONG_PTR reference);

}  // namespace qelto::platform::windows
