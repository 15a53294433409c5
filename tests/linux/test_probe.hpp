// The window tests' probe: lets them see and drive the windows the shell opens. It is a module of
// its own that only the window tests' executable loads; the product knows nothing of it.
//
// Once attached, every web view reports on standard output, one line each:
//   load <address>        a top-level load finished
//   paint <address>       the page's first frame was painted (two animation frames after start)
//   result <id> <json>    the value of an `eval`, as JSON
//   error <id> <text>     an `eval` that threw or failed
//   state <id> <minimized 0|1> <visible 0|1> <width> <height> <title>
//   widget <id> <visible 0|1> <x> <y> <width> <height> <text>
// and reads commands from standard input, one line each:
//   eval <id> <script>    evaluates the script in the top-level page
//   state <id>            reports the window's state
//   widget <id> <name>    reports the window's widget of that name, or the button or label
//                         with that text (in the web view's
//                         coordinates; all 0 when there is none)
//   minimize <id>         asks the window manager to minimise the window (answered by
//                         `done <id>`; `state` tells the outcome)
//   close <id>            closes the window as its close button would
#pragma once

// The module's entry point, exported unmangled: from now on, every window that GTK creates in
// this process is probed as soon as its web view is placed in it. Call it once GTK is set up and
// before the first window exists.
extern "C" {
using qelto_test_probe_entry = void (*)();
}
inline constexpr const char* qelto_test_probe_entry_name = "qelto_attach_test_probe";
