// Counts every heap allocation of the program that links allocation_counter.cpp.
#pragma once

#include <cstddef>

namespace qelto::bench {

// Allocations through operator new since the program started.
[[nodiscard]] std::size_t allocations_so_far();

}  // namespace qelto::bench
