/*
 * Shows one modal Win32 dialog per call and turns the button pressed into an answer. Alerts,
 * confirmations and the leave question go through MessageBoxW. A prompt needs an edit box, so
 * show_prompt builds a dialog template in memory and runs it with prompt_procedure. The two share
 * a prompt_state on show_prompt's stack, which outlives the dialog because the modal call returns
 * only once the dialog has ended.
 */
#include "src/platform/windows/script_dialogs.hpp"

#include <vector>

namespace qelto::platform::windows {
namespace {

constexpr WORD prompt_edit_id = 100;
constexpr wchar_t leave_question[] = L"Leave this page? Changes you made may not be saved.";

// An in-memory dialog template: the words of DLGTEMPLATE and its DLGITEMTEMPLATEs in order.
class dialog_template {
 public:
  // The system reads these words by position, so their order is fixed; DS_SETFONT is what makes it
  // expect the point size and face name after the title. `items` must equal the number of add_item
  // calls that follow.
  dialog_template(const std::wstring& title, short width, short height, WORD items) {
    const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    add_dword(style);
    add_dword(0);  // extended style
    words_.push_back(items);
    add_shorts({0, 0, width, height});
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    add_text(title);
    words_.push_back(9);  // the font's point size
    add_text(L"Segoe UI");
  }
  void add_item(DWORD style, short x, short y, short width, short height, WORD id, WORD class_atom,
                const std::wstring& text) {
    // With the title "App" the header takes 25 words, so one zero is added and the first item
    // starts at word 26, byte 52.
    if (words_.size() % 2 != 0) words_.push_back(0);  // each item on a DWORD boundary
    add_dword(style | WS_CHILD | WS_VISIBLE);
    add_dword(0);
    add_shorts({x, y, width, height});
    words_.push_back(id);
    // Says that the next word is a predefined class atom, not the start of a class name.
    words_.push_back(0xFFFF);
    words_.push_back(class_atom);
    add_text(text);
    words_.push_back(0);  // no creation data
  }
  // Points into words_, so it is to be taken after the last add_item, which may move the storage,
  // and used while this object lives.
  [[nodiscard]] const DLGTEMPLATE* get() const {
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  void add_dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void add_shorts(std::initializer_list<short> values) {
    for (const short value : values) words_.push_back(static_cast<WORD>(value));
  }
  void add_text(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }
  std::vector<WORD> words_;  // WORD-aligned from the start, as a vector's storage is
};

constexpr WORD button_atom = 0x0080;
constexpr WORD edit_atom = 0x0081;
constexpr WORD static_atom = 0x0082;

// default_text is borrowed from the caller; text is filled only on OK.
struct prompt_state {
  const std::wstring* default_text;
  std::wstring text;
};

INT_PTR CALLBACK prompt_procedure(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_INITDIALOG: {
      // Only WM_INITDIALOG brings the state's address, so it is stored for the later WM_COMMAND.
      SetWindowLongPtrW(dialog, DWLP_USER, l_param);
      const auto* state = reinterpret_cast<prompt_state*>(l_param);
      SetDlgItemTextW(dialog, prompt_edit_id, state->default_text->c_str());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w_param) == IDOK) {
        auto* state = reinterpret_cast<prompt_state*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const HWND edit = GetDlgItem(dialog, prompt_edit_id);
        // One more than the length, for the terminator GetWindowTextW writes: "abc" gets 4
        // characters, 3 are reported copied, and the resize drops the null.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        state->text = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Esc and the title bar's close button arrive here as IDCANCEL too.
      if (LOWORD(w_param) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

script_dialog_answer show_prompt(HWND owner, const std::wstring& title, const std::wstring& message,
                                 const std::wstring& default_text) {
  dialog_template dialog(title, 260, 92, 4);
  dialog.add_item(SS_LEFT, 7, 7, 246, 32, 0xFFFF, static_atom, message);
  dialog.add_item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 44, 246, 14, prompt_edit_id,
                  edit_atom, L"");
  dialog.add_item(BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 68, 50, 16, IDOK, button_atom, L"OK");
  dialog.add_item(BS_PUSHBUTTON | WS_TABSTOP, 203, 68, 50, 16, IDCANCEL, button_atom, L"Cancel");
  prompt_state state{&default_text, {}};
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, prompt_procedure,
                              reinterpret_cast<LPARAM>(&state));
  // Covers a dialog that could not be created as well as Cancel: both leave the answer not
  // accepted.
  if (result != IDOK) return {};
  return {true, std::move(state.text)};
}

}  // namespace

script_dialog_answer show_script_dialog(HWND owner, const std::wstring& title,
                                        script_dialog_kind kind, const std::wstring& message,
                                        const std::wstring& default_text) {
  switch (kind) {
    case script_dialog_kind::alert:
      MessageBoxW(owner, message.c_str(), title.c_str(), MB_OK);
      return {true, {}};
    case script_dialog_kind::confirm:
      return {MessageBoxW(owner, message.c_str(), title.c_str(), MB_OKCANCEL) == IDOK, {}};
    // The page's own message is not shown; the fixed question stands in for it.
    case script_dialog_kind::before_unload:
      return {
          MessageBoxW(owner, leave_question, title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES,
          {}};
    case script_dialog_kind::prompt:
      return show_prompt(owner, title, message, default_text);
  }
  return {};
}

}  // namespace qelto::platform::windows
