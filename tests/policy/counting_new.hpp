// Replaces the global operator new of the binary it is linked into with one that counts.
#pragma once

namespace qelto::test_support {

// How many times operator new has been called so far.
[[nodiscard]] long heap_allocations();

}  // namespace qelto::test_support
