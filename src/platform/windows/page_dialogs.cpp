// The page's script dialogs on WebView2: the runtime's own are off, and each dialog is shown as
// the shell's own (script_dialogs.hpp) from the window's messages, through the event's deferral.
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

void webview_core::attach_page_dialogs() {
  com_ptr<ICoreWebView2Settings> view_settings;
  live_.view->get_Settings(view_settings.put());
  if (view_settings) view_settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  add_handler(live_.view, &ICoreWebView2::add_ScriptDialogOpening,
              &ICoreWebView2::remove_ScriptDialogOpening,
              make_callback<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                            ICoreWebView2ScriptDialogOpeningEventArgs*>(
                  IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                  [weak = weak_from_this()](ICoreWebView2* sender,
                                            ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                    if (const auto core = weak.lock()) core->defer_script_dialog(*sender, *args);
                    return S_OK;
                  }));
}

// The page's script dialogs are the shell's own (titled with the product): the event's deferral
// is taken and the dialog shown from the window's messages, not inside the runtime's event.
void webview_core::defer_script_dialog(ICoreWebView2& sender,
                                       ICoreWebView2ScriptDialogOpeningEventArgs& args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  args.get_Kind(&kind);
  wchar_t* message = nullptr;
  args.get_Message(&message);
  wchar_t* default_text = nullptr;
  args.get_DefaultText(&default_text);
  wchar_t* uri = nullptr;
  args.get_Uri(&uri);
  // A frame of another site is named: it must not speak as the product.
  const std::string text =
      script_dialog_text(take_co_task_string(message), take_co_task_string(uri), source_of(sender));
  pending_dialog pending{com_ptr<ICoreWebView2>::share(&sender),
                         com_ptr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(&args),
                         {},
                         document_,
                         script_dialog_kind::alert,
                         to_wide(text),
                         take_co_task_wide(default_text)};
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      pending.kind = script_dialog_kind::alert;
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      pending.kind = script_dialog_kind::confirm;
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
      pending.kind = script_dialog_kind::prompt;
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
      pending.kind = script_dialog_kind::before_unload;
      break;
  }
  if (FAILED(args.GetDeferral(pending.deferral.put())) || !pending.deferral) return;
  const WPARAM dialog = ++last_probe_;
  const auto placed = live_.dialogs.emplace(dialog, std::move(pending)).first;
  if (!PostMessageW(window_, script_dialog_message, dialog, 0)) {
    // The window cannot show it (its queue is full or it is going): the page is let go with
    // the answer of a dismissed dialog rather than left waiting.
    placed->second.deferral->Complete();
    live_.dialogs.erase(placed);
  }
}

void webview_core::show_script_dialog(WPARAM dialog) {
  const auto found = live_.dialogs.find(dialog);
  if (found == live_.dialogs.end()) return;
  const pending_dialog pending = found->second;
  live_.dialogs.erase(found);
  if (pending.document != document_) {
    // Its document has gone (a navigation, or its renderer ended): never shown, and the
    // deferral is completed as a dismissed dialog's.
    pending.deferral->Complete();
    return;
  }
  // The window may close while the dialog is up, and this object go with it.
  const auto self = shared_from_this();
  // The user answers the close's leave question at leisure: the bound is for a page that does
  // not ask, and starts again once the answer is "leave".
  const bool closing = leaving_ && pending.kind == script_dialog_kind::before_unload;
  if (closing) KillTimer(window_, webview_leave_timer);
  const script_dialog_answer answer =
      windows::show_script_dialog(window_, to_wide(settings_.product_name), pending.kind,
                                  pending.message, pending.default_text);
  if (closed_ || live_.view.get() != pending.view.get()) return;  // its page is gone
  if (closing && !answer.accepted) stay_on_page();
  if (closing && answer.accepted && leaving_) {
    SetTimer(window_, webview_leave_timer, static_cast<UINT>(leave_answer_limit.count()), nullptr);
  }
  if (answer.accepted) {
    if (pending.kind == script_dialog_kind::prompt) {
      pending.args->put_ResultText(answer.text.c_str());
    }
    pending.args->Accept();
  }
  pending.deferral->Complete();
}

}  // namespace qelto::platform::windows
