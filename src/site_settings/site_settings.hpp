// What the user decided for each site: the answers to permission prompts and the zoom level, by
// origin, and their text form in the data folder.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/json/reader.hpp"

namespace qelto::site_settings {

// The powers a page may ask for, each answered on its own.
enum class permission {
  camera,
  microphone,
  notifications,
  geolocation,
  clipboard_read,
  device_info,
  pointer_lock,
  website_data_access,
};

// The names in the file and in the Permissions API ("camera", "clipboard-read", ...).
[[nodiscard]] std::string_view permission_name(permission kind);
[[nodiscard]] std::optional<permission> permission_from_name(std::string_view name);

enum class answer { allow, block };

// The zoom levels a page can be shown at; a level outside them is not kept.
inline constexpr double min_zoom = 0.25;
inline constexpr double max_zoom = 5.0;

struct settings {
  // Origin (as the URL Standard serialises it) -> its answers.
  std::map<std::string, std::map<permission, answer>, std::less<>> answers;
  // Origin -> zoom level other than 1.
  std::map<std::string, double, std::less<>> zoom;

  friend bool operator==(const settings&, const settings&) = default;
};

[[nodiscard]] std::optional<answer> find_answer(const settings& state, std::string_view origin,
                                                permission kind);
// The origin's zoom level, 1 when none is kept.
[[nodiscard]] double find_zoom(const settings& state, std::string_view origin);
// Keeps `level` for `origin` (forgets it at 1); false when it is outside the kept range.
bool set_zoom(settings& state, std::string_view origin, double level);

// The most bytes of the file's text: what reading accepts, so writing stays within it too.
inline constexpr std::size_t max_settings_bytes = json::max_text_bytes;

// The changes that the running program makes: as set_zoom, and as giving `kinds` the answer
// `given`, but only while the file's text stays within max_settings_bytes. A change that would
// pass it is not made (false): the site is answered as if nothing were kept for it, and all that
// is kept stays readable.
bool keep_zoom(settings& state, std::string_view origin, double level);
bool keep_answers(settings& state, std::string_view origin, std::span<const permission> kinds,
                  answer given);

// The file's text: {"version":1,"permissions":{origin:{name:"allow"|"block"}},"zoom":{origin:n}}.
[[nodiscard]] std::string write_settings(const settings& state);
// The settings of a file's text; none when the text is not such a file (names of permissions
// that this program does not know are skipped, so a later program's file still reads).
[[nodiscard]] std::optional<settings> read_settings(std::string_view text);

}  // namespace qelto::site_settings
