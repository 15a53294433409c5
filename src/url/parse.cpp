// The public entry points: the basic URL parser, then the blob origin, then one url value.
#include <optional>

#include "src/url/basic_url_parser.hpp"
#include "src/url/parse_internal.hpp"
#include "src/url/simple_url_fast_path.hpp"
#include "src/url/url.hpp"
#include "src/url/url_builder.hpp"
#include "src/url/url_record.hpp"

namespace qelto::url {

namespace {

// OPTIMIZATION: each thread keeps its records and buffers from one parse to the next, so that
// once they have grown a parse allocates only the url's own buffer. Nothing in them outlives a
// parse call.
struct parser_workspace {
  url_record record;
  url_record blob_inner;
  parser_scratch scratch;
};

parser_workspace& thread_workspace() {
  thread_local parser_workspace workspace;
  return workspace;
}

parse_result parse_against(std::string_view input, const url* base, bool allow_fast_path) {
  if (base == nullptr && allow_fast_path) {
    if (const std::optional<simple_url> found = scan_simple_url(input)) {
      return url_builder::build_simple(input, *found);
    }
  }
  parser_workspace& workspace = thread_workspace();
  url_record& record = workspace.record;
  if (auto fault = basic_url_parser(input, base, record, workspace.scratch)) {
    return url_builder::fail(*fault);
  }
  // URL Standard, "origin" of a blob URL (decided here so that reading it never parses):
  // 1. (No blob URL entry: the shell has no blob URL store.)
  // 2. Let pathURL be the result of parsing the result of URL path serializing url.
  // 3. If pathURL is failure, then return a new opaque origin.
  // 4. If pathURL's scheme is "http", "https", or "file", then return pathURL's origin.
  //    (A "file" origin is opaque here, as is a nested blob URL's.)
  // 5. Return a new opaque origin.
  const url_record* blob_inner = nullptr;
  if (record.scheme == "blob") {
    url_record& inner = workspace.blob_inner;
    if (!basic_url_parser(record.path, nullptr, inner, workspace.scratch) &&
        (inner.scheme == "http" || inner.scheme == "https")) {
      blob_inner = &inner;
    }
  }
  return url_builder::build(record, blob_inner);
}

}  // namespace

parse_result parse(std::string_view input) {
  return parse_against(input, nullptr, true);
}

parse_result parse(std::string_view input, const url& base) {
  return parse_against(input, &base, true);
}

parse_result parse_without_fast_path(std::string_view input) {
  return parse_against(input, nullptr, false);
}

}  // namespace qelto::url
