/*
 * Checks how a request address becomes a response: the status, the two headers in their order, and
 * the body. The built-in table covers the path rules and the hostile paths; fixture tables cover
 * what it cannot show, such as damaged streams and a 500. Expected built-in pages are read from
 * disk, so the comparison does not lean on the table under test. Content types, percent-decoding
 * and UTF-8 repair are also checked directly, apart from any request.
 */
#include "src/pages/page_request.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/pages/content_type.hpp"
#include "src/text/percent_decode.hpp"
#include "src/text/utf8.hpp"
#include "tests/pages/fixture_table.hpp"
#include "tests/pages/test_files.hpp"

namespace {

using qelto::pages::builtin_page_table;
using qelto::pages::page_response;
using qelto::pages::serve_page_request;
using qelto::pages::testing::fixture_page;
using qelto::pages::testing::fixture_table;

// Read once on first use and kept for the whole run, so the reference stays valid and the
// thousands of comparisons below do not reread the file. It is the filled page, which is what the
// built-in table holds for "/index.html".
const std::string& bootstrap_page() {
  static const std::string page = qelto::pages::testing::read_file(QELTO_FILLED_PAGE);
  return page;
}
const std::string& brand_template() {
  static const std::string page =
      qelto::pages::testing::read_file(qelto::pages::testing::template_path());
  return page;
}

// The count comes first because ASSERT_EQ returns from this helper before a missing header is
// indexed. It returns only from here: the calling test goes on. Headers are compared by position,
// so their order is part of what is checked.
void expect_headers(const page_response& response, std::string_view origin, std::string_view type,
                    const std::string& context) {
  ASSERT_EQ(response.headers.size(), 2u) << context;
  EXPECT_EQ(response.headers[0].name, "Access-Control-Allow-Origin") << context;
  EXPECT_EQ(response.headers[0].value, origin) << context;
  EXPECT_EQ(response.headers[1].name, "Content-Type") << context;
  EXPECT_EQ(response.headers[1].value, type) << context;
}

enum class body { bootstrap, brand_template };

TEST(PageRequest, FollowsThePathRules) {
  // The answered origin follows the scheme of the request; an address outside these three origins
  // is answered with the custom one.
  constexpr std::string_view custom = "qelto://qelto.localhost";
  constexpr std::string_view https = "https://qelto.localhost";
  constexpr std::string_view http = "http://qelto.localhost";
  // Reading a case: "/index.template?v=2" loses its query, is no key as it stands, and matches
  // once ".html" is added, so the template is expected. "/index.template.html%3Fx" keeps its "?",
  // because the query is cut before decoding; it then matches nothing and the bootstrap page
  // answers.
  const struct {
    std::string address;
    std::string_view origin;
    std::string_view type;
    body expected;
  } cases[] = {
      // The root, with and without "/".
      {"qelto://qelto.localhost", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/", custom, "text/html", body::bootstrap},
      {"https://qelto.localhost/", https, "text/html", body::bootstrap},
      {"http://qelto.localhost", http, "text/html", body::bootstrap},
      // Exact keys, query and fragment ignored, one trailing "/" dropped.
      {"qelto://qelto.localhost/index.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/index.html?x=1#top", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/index.template.html", custom, "text/html", body::brand_template},
      {"https://qelto.localhost/index.template.html/", https, "text/html", body::brand_template},
      {"qelto://qelto.localhost/index.template.html#frag", custom, "text/html",
       body::brand_template},
      {"qelto://qelto.localhost/?index.template.html", custom, "text/html", body::bootstrap},
      // The ".html" and "/index.html" candidates.
      {"qelto://qelto.localhost/index", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/index.template", custom, "text/html", body::brand_template},
      {"qelto://qelto.localhost/index.template?v=2", custom, "text/html", body::brand_template},
      // Percent-encoding is decoded before the lookup.
      {"qelto://qelto.localhost/%69ndex.template.html", custom, "text/html", body::brand_template},
      {"qelto://qelto.localhost/index%2Etemplate", custom, "text/html", body::brand_template},
      {"qelto://qelto.localhost/index.template.html%3Fx", custom, "text/html", body::bootstrap},
      // Scheme and host in capitals are the same origin; a path in capitals is another key.
      {"QELTO://QELTO.LOCALHOST/index.template.html", custom, "text/html", body::brand_template},
      {"qelto://qelto.localhost/INDEX.TEMPLATE.HTML", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/index.htm", custom, "text/html", body::bootstrap},
      // Deep paths that name no page end at the bootstrap page.
      {"qelto://qelto.localhost/a/b/c/d/e", custom, "text/html", body::bootstrap},
      {"https://qelto.localhost/index.template.html/x", https, "text/html", body::bootstrap},
      // ".svg" always goes by its extension, even for the fallback page.
      {"qelto://qelto.localhost/logo.svg", custom, "image/svg+xml", body::bootstrap},
      // Traversal forms are only ever keys, and name no page here.
      {"qelto://qelto.localhost/../index.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/%2e%2e/index.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/..%2Findex.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/a\\..\\index.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/%5Cindex.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost//index.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/index.template.html%00", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost/%FF%FE", custom, "text/html", body::bootstrap},
      // Addresses elsewhere get the empty path.
      {"https://example.com/index.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost.example/index.template.html", custom, "text/html", body::bootstrap},
      {"qelto://qelto.localhost:8080/index.template.html", custom, "text/html", body::bootstrap},
      {"/index.template.html", custom, "text/html", body::bootstrap},
      {"", custom, "text/html", body::bootstrap},
  };
  for (const auto& c : cases) {
    const page_response response = serve_page_request(builtin_page_table(), c.address);
    EXPECT_EQ(response.status, 200) << c.address;
    expect_headers(response, c.origin, c.type, c.address);
    const std::string& expected =
        c.expected == body::bootstrap ? bootstrap_page() : brand_template();
    // Compared inside EXPECT_TRUE so that a failure prints the address and not two whole pages.
    EXPECT_TRUE(response.body == expected) << c.address;
  }
}

// Two tables show the two outcomes of a damaged stream: the search goes on to the next candidate,
// and when none is left that decodes, the answer is a plain-text 500 that still carries both
// headers.
TEST(PageRequest, MovesPastAStreamThatDoesNotDecodeThenAnswers500) {
  using damage = fixture_page::damage;
  // For "/a" the candidates run "/a", which is absent, "/a.html", which is corrupt, then
  // "/a/index.html", which answers before "/index.html" is needed.
  const fixture_table fixture({{"/a.html", "<!doctype html>a", damage::corrupt},
                               {"/a/index.html", "<!doctype html>a/index", damage::none},
                               {"/index.html", "<!doctype html>fallback", damage::none}});
  const auto next = serve_page_request(fixture.table, "qelto://qelto.localhost/a");
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "<!doctype html>a/index");

  const fixture_table broken({{"/a.html", "<!doctype html>a", damage::corrupt},
                              {"/index.html", "<!doctype html>fallback", damage::truncated}});
  // The message carries the path after tidying: query dropped, one slash trimmed at each end,
  // escapes decoded and invalid UTF-8 replaced. An empty path reads as "index.html", but only if
  // it is empty before the leading slash goes, which is why "//" gives an empty name.
  const struct {
    std::string address;
    std::string_view origin;
    std::string body;
  } cases[] = {
      {"https://qelto.localhost/a?q", "https://qelto.localhost", "asset not found: a"},
      {"qelto://qelto.localhost/", "qelto://qelto.localhost", "asset not found: index.html"},
      {"qelto://qelto.localhost/deep/er/", "qelto://qelto.localhost", "asset not found: deep/er"},
      // "//" loses its trailing "/", is then not empty, and loses its leading "/": empty.
      {"qelto://qelto.localhost//", "qelto://qelto.localhost", "asset not found: "},
      {"qelto://qelto.localhost/%FFx", "qelto://qelto.localhost", "asset not found: \xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) {
    const auto response = serve_page_request(broken.table, c.address);
    EXPECT_EQ(response.status, 500) << c.address;
    expect_headers(response, c.origin, "text/plain", c.address);
    EXPECT_EQ(response.body, c.body) << c.address;
  }
}

TEST(PageRequest, SendsHtmlPagesAsUtf8AndOtherPagesAsTheyAre) {
  const std::string invalid = "<!doctype html>\xFF\xC3\xA9";
  // The length of 10 is given because the last byte is zero, which a conversion from a plain
  // literal would drop.
  const std::string binary = std::string("\x89PNG\r\n\x1A\n\xFF\x00", 10);
  const fixture_table fixture({{"/index.html", invalid}, {"/image.png", binary}});
  const auto page = serve_page_request(fixture.table, "qelto://qelto.localhost/");
  // The lone 0xFF becomes the three bytes of U+FFFD, while the valid pair 0xC3 0xA9 stays.
  EXPECT_EQ(page.body, "<!doctype html>\xEF\xBF\xBD\xC3\xA9");
  const auto image = serve_page_request(fixture.table, "qelto://qelto.localhost/image.png");
  EXPECT_EQ(image.body, binary);
  expect_headers(image, "qelto://qelto.localhost", "image/png", "image.png");
}

// Whatever the path, the answer is one of the table's pages: nothing else can be reached.
TEST(PageRequest, HostilePathsReachOnlyTablePages) {
  std::vector<std::string> paths = {
      "/../../../../etc/passwd",
      "/..%2f..%2f..%2fetc%2fpasswd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/..\\..\\windows\\win.ini",
      "/%5c..%5c..%5cwin.ini",
      "/index.html%00.png",
      std::string("/index.html\0.svg", 16),
      "/%C0%AE%C0%AE/",
      "/%E0%80%AF",
      "/\xFF\xFE\xFD",
      "/%",
      "/%%",
      "/%zz",
      "/?",
      "/#",
      "/" + std::string(100000, 'a'),
      "/" + std::string(50000, '/'),
      "/" + std::string(30000, '%'),
  };
  // A fixed seed and plain remainders, with no distribution class, give the same 2000 paths on
  // every platform, so a failure can be repeated. Each has 0 to 39 characters after the slash.
  std::mt19937 random(20261218);
  for (int i = 0; i < 2000; ++i) {
    std::string path = "/";
    const int length = static_cast<int>(random() % 40);
    for (int j = 0; j < length; ++j) {
      // Separators, escapes and hex digits dominate so that random strings often form traversal
      // sequences and broken encodings. `sizeof` counts the embedded zero byte, and the minus one
      // leaves out only the terminator.
      const char alphabet[] = "./\\%2eEfF0acx?#\x00\xFF\xC3";
      path.push_back(alphabet[random() % (sizeof alphabet - 1)]);
    }
    paths.push_back(path);
  }
  for (const auto& path : paths) {
    for (const std::string origin : {"qelto://qelto.localhost", "https://qelto.localhost"}) {
      const auto response = serve_page_request(builtin_page_table(), origin + path);
      ASSERT_EQ(response.status, 200) << path.substr(0, 80);
      // The check is on the set of pages, not on which one a path picks. Messages cut the path to
      // 80 bytes because the longest has 100001.
      ASSERT_TRUE(response.body == bootstrap_page() || response.body == brand_template())
          << path.substr(0, 80);
    }
  }
}

// The order is: ".svg" by name, then a signature at the start of the body, then the extension,
// then "text/html" when nothing is known. HTML signatures are matched after leading whitespace and
// in either case, and a tag counts only if something like a space or ">" ends it, so "<htmlx>" in
// "a.css" stays "text/css".
TEST(ContentType, TakesTheContentFirstThenTheExtension) {
  const struct {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  } cases[] = {
      {"index.html", "<!doctype html>\n<html>", "text/html"},
      {"page", " \t\r\n\f<!DOCTYPE HTML>", "text/html"},
      {"style.css", "<HtMl lang=en>", "text/html"},
      {"a.txt", "<pre>x", "text/plain"},  // "<p" needs a space or ">" after it
      {"a.txt", "<p>", "text/html"},
      {"a.txt", "<!-- note -->", "text/html"},
      {"a.css", "<!doctypehtml>", "text/css"},
      {"a.css", "<htmlx>", "text/css"},
      {"a.css", "<!doctype html", "text/css"},  // no terminator after the signature
      {"picture.bin", std::string_view("\x89PNG\r\n\x1A\n....", 12), "image/png"},
      {"logo.svg", "<!doctype html>", "image/svg+xml"},  // .svg goes by its extension
      {"logo.svg", "<svg/>", "image/svg+xml"},
      {"app.JS", "let x;", "text/javascript"},
      {"data.json", "{}", "application/json"},
      {"folder.v2/readme", "plain", "text/html"},  // the last segment has no extension
      {"archive.unknown", "plain", "text/html"},
      {"", "", "text/html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelto::pages::content_type_for(c.path, c.body), c.type) << c.path << " / " << c.body;
  }
}

TEST(TextDecoding, PercentDecodesAndReplacesInvalidUtf8) {
  // An escape needs two hex digits; otherwise the "%" stays and reading resumes at the very next
  // character, so "%%41" gives "%A". The output is raw bytes: "%00" yields a real zero byte, hence
  // the explicit length in that case.
  const struct {
    std::string_view input;
    std::string_view decoded;
  } percent_cases[] = {
      {"%41%62", "Ab"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%%41", "%A"},
      {"%", "%"},
      {"a%2F%2fb", "a//b"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"%00", std::string_view("\0", 1)},
  };
  for (const auto& c : percent_cases) {
    EXPECT_EQ(qelto::text::percent_decode(c.input), c.decoded) << c.input;
  }
  constexpr std::string_view fffd = "\xEF\xBF\xBD";
  // The number of U+FFFD matters as well as their place. A sequence that starts well and breaks
  // off counts once, so 0xE2 0x82 before "A" gives one; bytes that cannot start or continue a
  // sequence count singly, so 0xED 0xA0 0x80 gives three. The literal before "A" is split because
  // "\x82A" would be read as one escape.
  const struct {
    std::string input;
    std::string replaced;
  } utf8_cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xFF", std::string(fffd)},
      {"a\xE2\x82", "a" + std::string(fffd)},  // truncated at the end
      {"\xE2\x82"
       "A",
       std::string(fffd) + "A"},                            // one error, then "A"
      {"\xC0\xAF", std::string(fffd) + std::string(fffd)},  // overlong lead byte
      {"\xED\xA0\x80", std::string(fffd) + std::string(fffd) + std::string(fffd)},  // surrogate
      {"\xF4\x90\x80\x80", std::string(fffd) + std::string(fffd) + std::string(fffd) +
                               std::string(fffd)},  // above U+10FFFF
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},
  };
  for (const auto& c : utf8_cases) {
    EXPECT_EQ(qelto::text::decode_utf8_lossy(c.input), c.replaced);
  }
}

}  // namespace
