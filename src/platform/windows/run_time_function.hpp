// Functions that a Windows version or a machine may lack, looked up when first needed.
#pragma once

#include <windows.h>

namespace qelto::platform::windows {

// The export `name` of `module` (loaded if it is not yet), as a pointer of type `F`, or null.
// The module stays loaded for the life of the process.
template <typename F>
[[nodiscard]] F* run_time_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle == nullptr) return nullptr;
  // Casting through void(*)() keeps -Wcast-function-type quiet about FARPROC's signature.
  return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

}  // namespace qelto::platform::windows
