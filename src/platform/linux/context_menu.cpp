/*
 * Cuts the web view's context menu down to a fixed list of actions just before it is shown.
 * on_context_menu works in two passes: the first removes the items that is_kept rejects, the
 * second tidies the separators left behind. Because the list names what may stay, an action
 * missing from kept_actions is dropped, even one that a newer WebKitGTK adds.
 */
#include "src/platform/linux/context_menu.hpp"

#include <algorithm>
#include <array>

namespace qelto::platform::gtk {
namespace {

// Items that act on the page or the clipboard only.
constexpr std::array kept_actions{
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,
    WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,
    WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
};

// Separators have no action to look up, so they pass here and are dealt with in the second pass.
bool is_kept(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return true;
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  return std::find(kept_actions.begin(), kept_actions.end(), action) != kept_actions.end();
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  // Walk a copy of the list: removing items changes the menu's own.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    // The copy is shallow, so an item must not be touched again once it is removed.
    if (!is_kept(item)) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // No separator at either end or twice in a row.
  bool previous_was_separator = true;
  // Copied anew, because the first copy still names the removed items.
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    const bool separator = webkit_context_menu_item_is_separator(item) != FALSE;
    // Starting from true makes a leading separator count as a repeated one. Separator, Copy,
    // separator, separator, Paste becomes Copy, separator, Paste; a removed separator leaves the
    // flag as it was.
    if (separator && (previous_was_separator || entry->next == nullptr)) {
      webkit_context_menu_remove(menu, item);
    } else {
      previous_was_separator = separator;
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;  // TRUE: no menu at all
}

}  // namespace

void attach_context_menu_filter(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace qelto::platform::gtk
