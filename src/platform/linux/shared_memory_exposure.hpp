// SharedArrayBuffer in the web process: for cross-origin-isolated documents and their workers.
#pragma once

namespace qelto::platform::gtk {

// Call once, when the web-process extension is initialised (before the engine creates its
// JavaScript machine). WebKit gives a cross-origin-isolated document a web process of its own,
// but on this port does not turn the engine's shared memory on there; it can only be switched on
// for a whole process, before its first script. So it is on in every web process, and the
// `SharedArrayBuffer` global is taken away again from each window whose document is not
// cross-origin isolated, before the page's first script runs.
void expose_shared_memory_where_isolated();

}  // namespace qelto::platform::gtk
