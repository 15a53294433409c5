// The subcommands of qelto-inspect. Each returns the process exit status.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace qelto::inspect {

using arguments = std::vector<std::string_view>;

int pages_command(const arguments& args);
int url_command(const arguments& args);
int policy_command(const arguments& args);

struct command_entry {
  std::string_view name;
  int (*run)(const arguments&);
};

// The subcommands built into this binary.
std::span<const command_entry> commands();

}  // namespace qelto::inspect
