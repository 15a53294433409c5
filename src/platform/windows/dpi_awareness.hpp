// Per-monitor DPI awareness, declared at run time before the process makes its first window, so
// that Windows does not stretch the window and its web view as a bitmap at 125 % or 150 %, and
// WM_DPICHANGED reaches the window when it moves to a monitor of another scale. (The manifest
// declares none.)
#pragma once

namespace qelto::platform::windows {

// Per-monitor (version 2 where the system has it); false when the system refuses, as it does
// once the awareness is set.
bool declare_per_monitor_dpi_awareness();

}  // namespace qelto::platform::windows
