// For the tests and the fuzzer: the parser without its fast path, to check the two against
// each other.
#pragma once

#include <string_view>

#include "src/url/url.hpp"

namespace qelto::url {

// parse(input), always through the full basic URL parser.
[[nodiscard]] parse_result parse_without_fast_path(std::string_view input);

}  // namespace qelto::url
