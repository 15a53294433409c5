// The per-user data folder: the local application-data known folder joined with the identifier.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace qelto::platform::windows {

struct data_folder_failure {
  std::string message;
};

// The folder's path, created with every missing parent when it does not exist yet.
[[nodiscard]] std::variant<std::wstring, data_folder_failure> ensure_data_folder(
    std::string_view identifier);

}  // namespace qelto::platform::windows
