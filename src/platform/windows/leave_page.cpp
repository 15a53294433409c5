// Leaving with unsaved work: closing the controller never runs the page's beforeunload, but a
// navigation does. So the user's close first navigates the page away, to a blank page: its
// leave question comes as a script dialog (page_dialogs.cpp), answered with the shell's own;
// once the navigation goes ahead the window closes, with the careful close. "Stay" cancels it
// and keeps the window; a page that does not answer is bounded by a timer.
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

bool webview_core::ask_to_close() {
  if (closed_ || !live_.view || leave_decided_) return true;
  if (leaving_) return false;  // already asked, and waiting for the page
  if (FAILED(live_.view->Navigate(leave_address))) return true;
  leaving_ = true;
  SetTimer(window_, webview_leave_timer, static_cast<UINT>(leave_answer_limit.count()), nullptr);
  return false;
}

void webview_core::leave_page() {
  KillTimer(window_, webview_leave_timer);
  if (!leaving_) return;
  leaving_ = false;
  leave_navigation_.reset();
  leave_decided_ = true;
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

void webview_core::stay_on_page() {
  KillTimer(window_, webview_leave_timer);
  leaving_ = false;
  leave_navigation_.reset();
}

}  // namespace qelto::platform::windows
