/*
 * Tries per-monitor version 2 first; the older per-monitor context is requested only if that call
 * fails.
 */
#include "src/platform/windows/dpi_awareness.hpp"

#include <windows.h>

namespace qelto::platform::windows {

bool declare_per_monitor_dpi_awareness() {
  return SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE ||
         SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) != FALSE;
}

}  // namespace qelto::platform::windows
