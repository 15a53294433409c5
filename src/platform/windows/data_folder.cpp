/*
 * Finds the user's local application-data folder, appends the identifier as a subfolder and makes
 * sure that the path exists, returning either the path or an error text with the system's reason.
 */
#include "src/platform/windows/data_folder.hpp"

#include <windows.h>
// windows.h first
#include <knownfolders.h>
#include <shlobj.h>

#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform::windows {

std::variant<std::wstring, data_folder_failure> ensure_data_folder(std::string_view identifier) {
  wchar_t* local_app_data = nullptr;
  // KF_FLAG_CREATE: a profile whose local application-data folder is missing gets it too.
  const HRESULT found =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local_app_data);
  if (FAILED(found)) {
    // The buffer is to be freed even when the call fails.
    CoTaskMemFree(local_app_data);
    return data_folder_failure{"could not find the local application-data folder: " +
                               system_error_text(static_cast<unsigned long>(found))};
  }
  std::wstring folder = local_app_data;
  CoTaskMemFree(local_app_data);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += to_wide(identifier);

  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return folder;
  const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  // Already existing counts as success, since another process may create the folder after the
  // check above.
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) {
    return data_folder_failure{"could not create the data folder " + to_utf8(folder) + ": " +
                               system_error_text(static_cast<unsigned long>(created))};
  }
  return folder;
}

}  // namespace qelto::platform::windows
