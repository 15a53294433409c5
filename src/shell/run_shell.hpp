// The shell from start to end: what the program's entry point runs.
#pragma once

#include <string_view>

#include "config/identity.hpp"
#include "config/main_window.hpp"
#include "src/pages/page_table.hpp"

namespace qelto {

// Registers the single-instance service, the system opener and the setup step (in this order),
// builds the fixed context (with `pages` as the built-in page table) on its own thread, builds
// the application and runs its event loop. Returns the exit status (0 once the main window has
// closed); a second instance ends inside with status 0 and a fatal fault ends the process at
// once. The product passes its compiled-in start address, pages and identity; window tests pass
// a local server's address, pages whose bootstrap page probes it, and an identity (and main
// window settings) of their own.
[[nodiscard]] int run_shell(
    std::string_view start_address_text, const pages::page_table& pages,
    const config::identity_record& identity = config::identity,
    const config::window_settings& main_window = config::main_window::settings);

}  // namespace qelto
