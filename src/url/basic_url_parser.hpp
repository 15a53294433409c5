// URL Standard, "basic URL parser" (without state override: the shell never edits a URL).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/url/url.hpp"
#include "src/url/url_record.hpp"

namespace qelto::url {

// Buffers the parser reuses from one parse to the next, so that a parse allocates only while
// they grow.
struct parser_scratch {
  std::string input;         // the input without ASCII tab or newline, when it held any
  std::string buffer;        // the Standard's "buffer" where it is not a view of the input
  std::string host_decoded;  // percent-decoded host input
};

// Parses `input` against `base` (null: no base) into `record`; returns nullopt on success, or
// the failure with the name of the validation error that caused it.
[[nodiscard]] std::optional<failure> basic_url_parser(std::string_view input, const url* base,
                                                      url_record& record, parser_scratch& scratch);

}  // namespace qelto::url
