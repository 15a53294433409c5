// Memory back to the system after the start: the start's peak leaves freed memory that the
// allocator keeps resident for the rest of the day.
#pragma once

#include <webkit/webkit.h>

namespace qelto::platform::gtk {

// Returns the allocator's free memory to the system once, a few seconds after the first page
// outside the built-in ones has finished loading in `view` (its own start work and the page's
// first work are done by then).
void trim_heap_after_first_page(WebKitWebView* view);

}  // namespace qelto::platform::gtk
