// The smaller services of the Win32 layer: data folder, threads, fail-fast, runtime detection,
// the system opener and the missing-runtime dialog's hyperlink.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first
#include <commctrl.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "src/platform/platform.hpp"
#include "src/platform/windows/data_folder.hpp"
#include "src/platform/windows/system_opener.hpp"
#include "src/platform/windows/webview2_runtime.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/shell/shell_constants.hpp"
#include "src/url/domain_to_ascii_backend.hpp"
#include "tests/windows/test_process.hpp"

namespace qelto::platform::windows {
namespace {

using namespace std::chrono_literals;

std::wstring local_app_data() {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::wstring folder = path != nullptr ? path : L"";
  CoTaskMemFree(path);
  return folder;
}

bool is_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(DataFolder, IsCreatedUnderLocalAppDataAndThenReused) {
  const std::string identifier = "com.example.qelto-test." + std::to_string(GetCurrentProcessId());
  const std::wstring expected = local_app_data() + L"\\" + to_wide(identifier);
  RemoveDirectoryW(expected.c_str());
  ASSERT_FALSE(is_directory(expected));

  for (int start = 0; start < 2; ++start) {
    const auto folder = ensure_data_folder(identifier);
    ASSERT_TRUE(std::holds_alternative<std::wstring>(folder)) << start;
    EXPECT_EQ(std::get<std::wstring>(folder), expected);
    EXPECT_TRUE(is_directory(expected));
  }
  RemoveDirectoryW(expected.c_str());
}

TEST(DataFolder, MissingParentsAreCreatedAndAnImpossibleNameFails) {
  const std::string parent = "qelto-test-parent." + std::to_string(GetCurrentProcessId());
  const auto nested = ensure_data_folder(parent + "\\a\\b");
  ASSERT_TRUE(std::holds_alternative<std::wstring>(nested));
  EXPECT_TRUE(is_directory(std::get<std::wstring>(nested)));
  const std::wstring root = local_app_data() + L"\\" + to_wide(parent);
  RemoveDirectoryW((root + L"\\a\\b").c_str());
  RemoveDirectoryW((root + L"\\a").c_str());
  RemoveDirectoryW(root.c_str());

  const auto refused = ensure_data_folder("com.example.bad|name");
  ASSERT_TRUE(std::holds_alternative<data_folder_failure>(refused));
  EXPECT_NE(std::get<data_folder_failure>(refused).message.find("could not create the data folder"),
            std::string::npos);
}

// The context builder's thread as the shell asks for it: its whole stack is reserved.
TEST(RunOnThread, ReservesTheShellsContextBuilderStackAndNamesTheThread) {
  ULONG_PTR low = 0, high = 0;
  std::string name_inside;
  const auto error = run_on_thread(context_builder_thread_name, context_builder_stack_bytes, [&] {
    GetCurrentThreadStackLimits(&low, &high);
    name_inside = current_thread_name();
  });
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(high - low, context_builder_stack_bytes);
  EXPECT_EQ(high - low, 8u * 1024 * 1024);
  EXPECT_EQ(name_inside, context_builder_thread_name);
  EXPECT_EQ(current_thread_name(), "main");
}

TEST(RunOnThread, ReportsTheSystemErrorWhenTheThreadCannotBeMade) {
  bool ran = false;
  const auto error = run_on_thread("too big", std::size_t{1} << 46, [&] { ran = true; });
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("os error"), std::string::npos) << *error;
  EXPECT_FALSE(ran);
}

TEST(FailFast, EndsTheProcessWithStackBufferOverrun) {
  test::child_process host(L"fail-fast");
  ASSERT_TRUE(host.started());
  EXPECT_EQ(host.wait(30s), 0xC0000409u);  // STATUS_STACK_BUFFER_OVERRUN
}

// A stand-in WebView2Loader.dll in its own folder (see fake_webview2_loader.cpp) answers with the
// version in QELTO_FAKE_WEBVIEW2_VERSION, or "not found" when it is unset.
TEST(WebView2Runtime, MissingLoaderThenLoaderWithoutRuntimeThenInstalled) {
  EXPECT_FALSE(available_webview2_version());  // no loader DLL anywhere on the search path

  const std::wstring folder = test::beside_test_program(L"fake_webview2");
  ASSERT_NE(AddDllDirectory(folder.c_str()), nullptr);
  SetEnvironmentVariableW(L"QELTO_FAKE_WEBVIEW2_VERSION", nullptr);
  EXPECT_FALSE(available_webview2_version());
  SetEnvironmentVariableW(L"QELTO_FAKE_WEBVIEW2_VERSION", L"120.0.2210.91");
  EXPECT_EQ(available_webview2_version(), L"120.0.2210.91");
  SetEnvironmentVariableW(L"QELTO_FAKE_WEBVIEW2_VERSION", nullptr);
}

// The recorder that Wine's browser setting names appends each address it is handed to this file.
std::wstring opened_file() {
  return to_wide(QELTO_OPENED_FILE);
}

std::string wait_for_opened(std::size_t lines) {
  std::string text;
  for (auto waited = 0ms; waited < 20s; waited += 100ms) {
    std::ifstream file(opened_file().c_str(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    text = content.str();
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    if (count >= lines) break;
    std::this_thread::sleep_for(100ms);
  }
  return text;
}

// Wine's stand-ins for the default handlers: winebrowser gives http(s) addresses to the
// "Browsers" program and mailto addresses to the "Mailers" one; tel has no class key of its own
// in a new prefix, so it gets one that sends it to winebrowser as well.
void point_default_handlers_at_the_recorder() {
  const std::wstring recorder = to_wide(QELTO_RECORDER);
  const auto set = [](HKEY root, const wchar_t* key, const wchar_t* name,
                      const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(root, key, name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS)
        << to_utf8(key);
  };
  set(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers", recorder);
  set(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Mailers", recorder);
  set(HKEY_CLASSES_ROOT, L"tel", L"URL Protocol", L"");
  set(HKEY_CLASSES_ROOT, L"tel\\shell\\open\\command", nullptr,
      L"\"C:\\windows\\system32\\winebrowser.exe\" \"%1\"");
}

TEST(SystemOpener, HandsAddressesToTheSystemsDefaultHandlers) {
  point_default_handlers_at_the_recorder();
  DeleteFileW(opened_file().c_str());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  open_with_default_handler("https://example.test/a?b=c#d");
  EXPECT_EQ(wait_for_opened(1), "https://example.test/a?b=c#d\n");
  open_with_default_handler("mailto:someone@example.test");
  EXPECT_EQ(wait_for_opened(2), "https://example.test/a?b=c#d\nmailto:someone@example.test\n");
  open_with_default_handler("tel:+15550100");
  EXPECT_EQ(wait_for_opened(3),
            "https://example.test/a?b=c#d\nmailto:someone@example.test\ntel:+15550100\n");

  // The dialog's hyperlink takes the same road, through ShellExecuteW, and keeps the dialog open.
  EXPECT_EQ(missing_runtime_dialog_callback(nullptr, TDN_HYPERLINK_CLICKED, 0,
                                            reinterpret_cast<LPARAM>(webview2_download_page), 0),
            S_OK);
  EXPECT_EQ(wait_for_opened(4),
            "https://example.test/a?b=c#d\nmailto:someone@example.test\n"
            "tel:+15550100\n" +
                to_utf8(webview2_download_page) + "\n");
  CoUninitialize();
}

}  // namespace
}  // namespace qelto::platform::windows

namespace qelto::url {
namespace {

// The system's ICU where the system has one (Windows 10 1903 and later); under Wine there is
// none, and a non-ASCII domain must then fail rather than pass through unconverted.
TEST(DomainToAscii, UsesTheSystemIcuOrFailsWithoutIt) {
  const bool has_icu = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr;
  for (bool strict : {false, true}) {
    const auto ascii = uts46_to_ascii(
        "b\xC3\xBC"
        "cher.example",
        strict);
    if (has_icu) {
      EXPECT_EQ(ascii, "xn--bcher-kva.example");
    } else {
      EXPECT_EQ(ascii, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace qelto::url
