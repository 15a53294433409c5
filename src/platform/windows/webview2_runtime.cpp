/*
 * Looks up the loader's version function at run time and asks it for the installed runtime, so a
 * missing loader DLL ends in an empty result and not in a failed program start. When no runtime is
 * found, a task dialog shows a text with a download link, and its callback opens that link.
 */
#include "src/platform/windows/webview2_runtime.hpp"

// windows.h first
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "src/platform/windows/run_time_function.hpp"

namespace qelto::platform::windows {
namespace {

using get_available_version_fn = HRESULT STDAPICALLTYPE(PCWSTR browser_folder, LPWSTR* version);

// The A tag becomes a link only under TDF_ENABLE_HYPERLINKS, and its HREF is what the callback
// receives as lParam.
const std::wstring missing_runtime_text =
    std::wstring(
        L"Could not find the WebView2 Runtime.\n\n"
        L"Make sure it is installed or download it from <A href=\"") +
    webview2_download_page + L"\">" + webview2_download_page +
    L"</A>\n\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

}  // namespace

std::optional<std::wstring> available_webview2_version(const wchar_t* loader) {
  auto* get_version = run_time_function<get_available_version_fn>(
      loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (get_version == nullptr) return std::nullopt;
  wchar_t* version = nullptr;
  // A null folder asks for the installed runtime, not for a fixed version in a folder of its own.
  const HRESULT result = get_version(nullptr, &version);
  if (FAILED(result) || version == nullptr) {
    CoTaskMemFree(version);
    return std::nullopt;
  }
  // The caller owns the returned string, so it is copied before CoTaskMemFree releases it.
  std::wstring text = version;
  CoTaskMemFree(version);
  return text;
}

HRESULT CALLBACK missing_runtime_dialog_callback(HWND, UINT notification, WPARAM, LPARAM l_param,
                                                 LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED && l_param != 0) {
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(l_param), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;  // never closes the dialog itself
}

void show_missing_runtime_dialog() {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  // Cancellation lets Escape and the close box dismiss a dialog whose only button is OK.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  // The configuration only borrows this pointer, so the text must outlive the modal call.
  config.pszContent = missing_runtime_text.c_str();
  config.pfCallback = missing_runtime_dialog_callback;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace qelto::platform::windows
