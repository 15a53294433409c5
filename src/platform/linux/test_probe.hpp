// Test builds only: lets window tests see and drive the windows the shell opens. The product
// binary never enables it.
//
// Once enabled, every web view reports on standard output, one line each:
//   load <address>        a top-level load finished
//   paint <address>       the page's first frame was painted (two animation frames after start)
//   result <id> <json>    the value of an `eval`, as JSON
//   error <id> <text>     an `eval` that threw or failed
//   state <id> <minimized 0|1> <visible 0|1> <width> <height> <title>
// and reads commands from standard input, one line each:
//   eval <id> <script>    evaluates the script in the top-level page
//   state <id>            reports the window's state
//   minimize <id>         asks the window manager to minimise the window (answered by `state`)
//   close <id>            closes the window as its close button would
#pragma once

namespace qelto::platform::gtk {

// The switch lives in the executable; the window module reads it when it is loaded.
void enable_test_probe();
[[nodiscard]] bool test_probe_enabled();

}  // namespace qelto::platform::gtk
