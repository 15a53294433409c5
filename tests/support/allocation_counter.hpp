// Counts every heap allocation of the program that links qelto_allocation_counter: the library
// replaces the global operator new (plain, array and nothrow forms) with counting ones.
#pragma once

#include <cstddef>

namespace qelto::test_support {

// Allocations through operator new since the program started.
[[nodiscard]] std::size_t heap_allocations();

}  // namespace qelto::test_support
