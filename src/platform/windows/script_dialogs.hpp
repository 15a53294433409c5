// The page's script dialogs (alert, confirm, prompt and the leave-page question of
// beforeunload) as the shell's own Win32 dialogs, titled with the product's name in place of the
// page's origin.
#pragma once

#include <windows.h>

#include <string>

namespace qelto::platform::windows {

enum class script_dialog_kind { alert, confirm, prompt, before_unload };

struct script_dialog_answer {
  bool accepted = false;  // OK (alert too), or "leave" for the leave-page question
  std::wstring text;      // prompt: the edit box's text on OK
};

// Shows the dialog, modal to `owner`, and waits for the user's answer.
[[nodiscard]] script_dialog_answer show_script_dialog(HWND owner, const std::wstring& title,
                                                      script_dialog_kind kind,
                                                      const std::wstring& message,
                                                      const std::wstring& default_text);

}  // namespace qelto::platform::windows
