// The installer tests' hands under Wine: finds a top-level window by its title, reads the texts
// of its controls and presses its buttons through the messages a click sends.
//   installer_probe texts TITLE MATCH  waits (up to 30 s) until a control of the window shows a
//                                      text containing MATCH, then prints every control's text
//   installer_probe press TITLE ID     presses the window's button with that control id
//   installer_probe click TITLE TEXT   clicks the control (at any depth) whose text is TEXT, such
//                                      as a check box on a page of its own
//   installer_probe close TITLE        asks the window to close (WM_CLOSE)
// Exit status 0 on success, 1 when the window, the text or the button does not show up.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD wait_ms = 30000;
constexpr DWORD poll_ms = 100;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

// WM_GETTEXT, which the system carries across processes (GetWindowText would not ask).
std::wstring window_text(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(copied);
  return text;
}

std::vector<std::wstring> control_texts(HWND window) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        if (IsWindowVisible(child)) {
          reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(window_text(child));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Every visible top-level window with this title, trailing spaces aside (a process may own more
// than one).
std::vector<HWND> windows_titled(const wchar_t* title) {
  struct search {
    const wchar_t* title;
    std::vector<HWND> found;
  } wanted{title, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& query = *reinterpret_cast<search*>(data);
        // NSIS ends its captions with a space.
        std::wstring text = window_text(window);
        while (!text.empty() && text.back() == L' ') text.pop_back();
        if (IsWindowVisible(window) && text == query.title) {
          query.found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&wanted));
  return wanted.found;
}

HWND wait_window(const wchar_t* title) {
  for (DWORD waited = 0; waited < wait_ms; waited += poll_ms) {
    const auto found = windows_titled(title);
    if (!found.empty()) return found.front();
    Sleep(poll_ms);
  }
  return nullptr;
}

int texts(const wchar_t* title, const std::wstring& match) {
  std::vector<std::wstring> last;
  for (DWORD waited = 0; waited < wait_ms; waited += poll_ms) {
    for (HWND window : windows_titled(title)) {
      last = control_texts(window);
      for (const auto& text : last) {
        if (text.find(match) == std::wstring::npos) continue;
        for (const auto& line : last) std::printf("%s\n", utf8(line).c_str());
        return 0;
      }
    }
    Sleep(poll_ms);
  }
  std::fprintf(stderr, "no control of \"%s\" shows \"%s\"; the last texts seen:\n",
               utf8(title).c_str(), utf8(match).c_str());
  for (const auto& line : last) std::fprintf(stderr, "%s\n", utf8(line).c_str());
  return 1;
}

int press(const wchar_t* title, int id) {
  for (DWORD waited = 0; waited < wait_ms; waited += poll_ms) {
    const auto found = windows_titled(title);
    HWND window = found.empty() ? nullptr : found.front();
    HWND button = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button)) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
      return 0;
    }
    Sleep(poll_ms);
  }
  std::fprintf(stderr, "no enabled button %d in \"%s\"\n", id, utf8(title).c_str());
  return 1;
}

int click(const wchar_t* title, const std::wstring& text) {
  struct search {
    const std::wstring* text;
    HWND found;
  };
  for (DWORD waited = 0; waited < wait_ms; waited += poll_ms) {
    for (HWND window : windows_titled(title)) {
      search wanted{&text, nullptr};
      EnumChildWindows(
          window,
          [](HWND child, LPARAM data) -> BOOL {
            auto& query = *reinterpret_cast<search*>(data);
            if (IsWindowVisible(child) && window_text(child) == *query.text) {
              query.found = child;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&wanted));
      if (wanted.found != nullptr) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(wanted.found, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
        return 0;
      }
    }
    Sleep(poll_ms);
  }
  std::fprintf(stderr, "no control \"%s\" in \"%s\"\n", utf8(text).c_str(), utf8(title).c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"texts" && argc == 4) return texts(argv[2], argv[3]);
  if (verb == L"press" && argc == 4) return press(argv[2], _wtoi(argv[3]));
  if (verb == L"click" && argc == 4) return click(argv[2], argv[3]);
  if (verb == L"list") {
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
          std::printf("%d [%s]\n", IsWindowVisible(window) ? 1 : 0,
                      utf8(window_text(window)).c_str());
          return TRUE;
        },
        0);
    return 0;
  }
  if (verb == L"close" && argc == 3) {
    HWND window = wait_window(argv[2]);
    if (window == nullptr) return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  std::fprintf(stderr,
               "usage: installer_probe texts TITLE MATCH | press TITLE ID | click TITLE TEXT | "
               "close TITLE\n");
  return 2;
}
