/*
 * Classifies who started a navigation from two facts kept for the view: the address last committed
 * at the top level and a bounded list of addresses reported as embedded below another origin.
 * Messages from the web process extend the list, and each commit replaces the address and empties
 * the list. The signal handlers and initiator_of share one record, stored as object data on the
 * view and deleted with it.
 */
#include "src/platform/linux/foreign_frames.hpp"

#include <deque>
#include <string>

#include "src/platform/linux/site_store.hpp"
#include "src/platform/linux/top_level_navigation.hpp"

namespace qelto::platform::gtk {
namespace {

// Enough for the frames of any one page; the oldest go first.
constexpr std::size_t remembered_documents = 32;
constexpr const char* state_key = "qelto-foreign-frames";

struct foreign_frames {
  std::string top_document;  // as committed
  std::deque<std::string> embedded_below_foreign;
};

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), foreign_embedded_document_message) != 0) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(foreign_embedded_document_type))) {
    const char* address = nullptr;
    // The "&s" only borrows the text from the message's variant; emplace_back copies it, so the
    // entry outlives the message.
    g_variant_get(parameters, "(&s)", &address);
    auto& documents = static_cast<foreign_frames*>(data)->embedded_below_foreign;
    documents.emplace_back(address);
    // The 33rd report pushes out the first. Repeated addresses are not merged, so each takes a
    // place.
    if (documents.size() > remembered_documents) documents.pop_front();
  }
  return TRUE;
}

// The frames of the document shown before are gone; the reports of the new one's come after.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& frames = *static_cast<foreign_frames*>(data);
  const char* shown = webkit_web_view_get_uri(view);
  frames.top_document = shown != nullptr ? shown : "";
  frames.embedded_below_foreign.clear();
}

}  // namespace

void attach_foreign_frames(WebKitWebView* view) {
  auto* frames = new foreign_frames{};
  g_object_set_data_full(G_OBJECT(view), state_key, frames,
                         [](gpointer data) { delete static_cast<foreign_frames*>(data); });
  g_signal_connect(view, "user-message-received", G_CALLBACK(&on_user_message), frames);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), frames);
}

navigation_initiator initiator_of(WebKitWebView* view, const char* referrer) {
  const auto* frames =
      static_cast<const foreign_frames*>(g_object_get_data(G_OBJECT(view), state_key));
  if (referrer == nullptr || *referrer == '\0') return navigation_initiator::unknown;
  if (frames == nullptr) return navigation_initiator::foreign_frame;
  // Must come before the origin test: a listed document can share the top-level document's origin,
  // and that test alone would return top_document_origin for it.
  for (const auto& document : frames->embedded_below_foreign) {
    if (document == referrer) return navigation_initiator::foreign_frame;
  }
  // Two addresses without an origin would compare equal as empty strings, hence the check for
  // empty first.
  const std::string initiator = origin_of(referrer);
  return !initiator.empty() && initiator == origin_of(frames->top_document.c_str())
             ? navigation_initiator::top_document_origin
             : navigation_initiator::foreign_frame;
}

}  // namespace qelto::platform::gtk
