/*
 * Picks a page's content type in two stages. The body's leading bytes are tested first, against
 * HTML tags and then against fixed byte patterns, and an empty result means they settled nothing.
 * The path's extension decides after that, with HTML as the last resort, so content_type_for never
 * returns an empty type. The returned views refer to string literals and outlive the arguments.
 */
#include "src/pages/content_type.hpp"

#include <array>

#include "src/text/ascii.hpp"

namespace qelto::pages {
namespace {

bool is_sniff_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// MIME Sniffing Standard, "identifying a resource with an unknown MIME type": the HTML
// patterns, compared with letters in either case and followed by a tag-terminating byte.
constexpr std::array html_signatures = {
    std::string_view("<!DOCTYPE HTML"),
    std::string_view("<HTML"),
    std::string_view("<HEAD"),
    std::string_view("<SCRIPT"),
    std::string_view("<IFRAME"),
    std::string_view("<H1"),
    std::string_view("<DIV"),
    std::string_view("<FONT"),
    std::string_view("<TABLE"),
    std::string_view("<A"),
    std::string_view("<STYLE"),
    std::string_view("<TITLE"),
    std::string_view("<B"),
    std::string_view("<BODY"),
    std::string_view("<BR"),
    std::string_view("<P"),
    std::string_view("<!--"),
};

bool matches_html_signature(std::string_view body) {
  std::size_t start = 0;
  while (start < body.size() && is_sniff_white_space(body[start])) ++start;
  const std::string_view rest = body.substr(start);
  for (const std::string_view signature : html_signatures) {
    // Strictly longer, because a byte must follow the tag: "<html" alone is no match. This also
    // keeps the read of the terminator below in bounds.
    if (rest.size() <= signature.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < signature.size() && same; ++i) {
      same = text::ascii_uppercase(rest[i]) == signature[i];
    }
    const char terminator = rest[signature.size()];
    // The terminator keeps short tags apart from longer ones: "<body>" fails against "<B" because
    // 'o' follows, then matches "<BODY".
    if (same && (terminator == ' ' || terminator == '>')) return true;
  }
  return false;
}

// The prefix is compared over its full length, so a pattern holding a zero byte needs an explicit
// length; a bare literal would end at the first zero.
struct byte_signature {
  std::string_view prefix;
  std::string_view type;
};

// MIME Sniffing Standard, image type patterns (exact bytes at the start), and PDF.
constexpr std::array byte_signatures = {
    byte_signature{std::string_view("\x89PNG\r\n\x1A\n", 8), "image/png"},
    byte_signature{"GIF87a", "image/gif"},
    byte_signature{"GIF89a", "image/gif"},
    byte_signature{"\xFF\xD8\xFF", "image/jpeg"},
    byte_signature{std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
    byte_signature{"%PDF-", "application/pdf"},
};

struct extension_type {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array extension_types = {
    extension_type{"html", "text/html"},      extension_type{"htm", "text/html"},
    extension_type{"css", "text/css"},        extension_type{"js", "text/javascript"},
    extension_type{"mjs", "text/javascript"}, extension_type{"json", "application/json"},
    extension_type{"svg", "image/svg+xml"},   extension_type{"png", "image/png"},
    extension_type{"jpg", "image/jpeg"},      extension_type{"jpeg", "image/jpeg"},
    extension_type{"gif", "image/gif"},       extension_type{"webp", "image/webp"},
    extension_type{"ico", "image/x-icon"},    extension_type{"txt", "text/plain"},
    extension_type{"xml", "application/xml"}, extension_type{"wasm", "application/wasm"},
    extension_type{"woff", "font/woff"},      extension_type{"woff2", "font/woff2"},
    extension_type{"pdf", "application/pdf"},
};

}  // namespace

std::string_view sniff_content_type(std::string_view body) {
  if (matches_html_signature(body)) return "text/html";
  for (const auto& signature : byte_signatures) {
    if (body.starts_with(signature.prefix)) return signature.type;
  }
  // "RIFF" length "WEBPVP"
  if (body.size() >= 14 && body.starts_with("RIFF") && body.substr(8, 6) == "WEBPVP") {
    return "image/webp";
  }
  return {};
}

std::string_view content_type_for_extension(std::string_view path) {
  const std::size_t segment_start = path.find_last_of("/\\");
  const std::string_view segment =
      segment_start == std::string_view::npos ? path : path.substr(segment_start + 1);
  // The last dot counts, and only within the last segment: "app.min.js" gives "js", while
  // "v1.2/readme" has no dot left and falls through to HTML.
  const std::size_t dot = segment.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = segment.substr(dot + 1);
    for (const auto& entry : extension_types) {
      if (text::equals_ignoring_ascii_case(extension, entry.extension)) return entry.type;
    }
  }
  return "text/html";
}

std::string_view content_type_for(std::string_view path, std::string_view body) {
  // SVG is text that may open with a comment such as "<!-- logo -->", which sniffing would report
  // as HTML, so the extension must be read first.
  if (path.ends_with(".svg")) return content_type_for_extension(path);
  // When another page's bytes answer a path, such as an HTML page for "missing.js", a listed tag
  // at their start gives text/html here; the path alone would give text/javascript.
  if (const std::string_view sniffed = sniff_content_type(body); !sniffed.empty()) return sniffed;
  return content_type_for_extension(path);
}

}  // namespace qelto::pages
