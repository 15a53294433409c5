// Feeds arbitrary bytes to the page bridge as a call text: the reader must refuse or accept
// cleanly, an accepted JSON text must survive writing and reading again, and every answer must
// be valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/json/reader.hpp"
#include "src/json/value.hpp"
#include "src/json/writer.hpp"
#include "src/policy/page_bridge.hpp"
#include "src/webview/interface_types.hpp"

namespace {

class null_application final : public qelto::application_handle {
 public:
  qelto::web_window* find_window(std::string_view) override { return nullptr; }
  // Nothing is granted, so no call may reach the system.
  void open_with_system(std::string_view) override { std::abort(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace json = qelto::json;

  const json::read_result first = json::read(text);
  if (first.parsed) {
    const std::string written = json::write(*first.parsed);
    const json::read_result second = json::read(written);
    if (!second.parsed || !(*second.parsed == *first.parsed)) std::abort();
  } else if (first.error.empty()) {
    std::abort();
  }

  null_application app;
  const auto answer = qelto::policy::answer_bridge_call(text, "https://www.ostrelpos.com/", "main",
                                                        "main", qelto::config::grants, app);
  if (!json::read(answer.to_json()).parsed) std::abort();
  return 0;
}
