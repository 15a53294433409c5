/*
 * Builds the command list at compile time from whichever QELTO_INSPECT_ macros are defined.
 */
#include "tools/qelto_inspect/commands.hpp"

#include <array>

namespace qelto::inspect {

std::span<const command_entry> commands() {
  static constexpr std::array table{
#ifdef QELTO_INSPECT_PAGES
      command_entry{"pages", pages_command},
#endif
#ifdef QELTO_INSPECT_URL
      command_entry{"url", url_command},
#endif
#ifdef QELTO_INSPECT_POLICY
      command_entry{"policy", policy_command},
#endif
      command_entry{"", nullptr},
  };
  // Drops the empty last entry, which keeps the array deducible with no macro defined; the span is
  // then empty.
  return std::span(table.data(), table.size() - 1);
}

}  // namespace qelto::inspect
