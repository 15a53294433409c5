/*
 * Keeps answers and zoom levels by origin in two maps and turns them into JSON text and back. The
 * keep functions apply a change, measure the text that write_settings would give, and undo the
 * change if it is too long. read_settings rebuilds the maps and rejects the whole text when a part
 * it reads has the wrong shape. It stores levels through set_zoom, so loaded and live levels
 * follow one range rule.
 */
#include "src/site_settings/site_settings.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "src/json/reader.hpp"
#include "src/json/writer.hpp"

namespace qelto::site_settings {
namespace {

// read_settings accepts exactly this number, and write_settings puts it in each text.
constexpr double file_version = 1;

// Both lookups search this one table, so the two directions agree. A new permission needs a row
// here and a larger array size.
constexpr std::array<std::pair<permission, std::string_view>, 8> permission_names = {{
    {permission::camera, "camera"},
    {permission::microphone, "microphone"},
    {permission::notifications, "notifications"},
    {permission::geolocation, "geolocation"},
    {permission::clipboard_read, "clipboard-read"},
    {permission::device_info, "device-info"},
    {permission::pointer_lock, "pointer-lock"},
    {permission::website_data_access, "website-data-access"},
}};

bool is_kept_zoom(double level) {
  // Both bounds are kept: 0.25 and 5.0 pass, 5.01 does not.
  return std::isfinite(level) && level >= min_zoom && level <= max_zoom;
}

std::optional<std::map<permission, answer>> read_answers(const json::value& entry) {
  const auto* members = entry.get_if<json::object>();
  if (members == nullptr) return std::nullopt;
  std::map<permission, answer> answers;
  for (const json::member& member : *members) {
    if (!member.content.is_string()) return std::nullopt;
    const std::string& text = member.content.as_string();
    // Tested before the name is looked up, so even a permission this program does not know must
    // carry one of the two answers.
    if (text != "allow" && text != "block") return std::nullopt;
    if (const auto kind = permission_from_name(member.name)) {
      answers[*kind] = text == "allow" ? answer::allow : answer::block;
    }
  }
  return answers;
}

bool fits_the_file(const settings& state) {
  // Measures the real text of the whole state, so JSON punctuation and escapes count too. Each
  // call therefore costs a full serialisation.
  return write_settings(state).size() <= max_settings_bytes;
}

}  // namespace

std::string_view permission_name(permission kind) {
  for (const auto& [known, name] : permission_names) {
    if (known == kind) return name;
  }
  return {};
}

std::optional<permission> permission_from_name(std::string_view name) {
  for (const auto& [known, known_name] : permission_names) {
    if (known_name == name) return known;
  }
  return std::nullopt;
}

std::optional<answer> find_answer(const settings& state, std::string_view origin, permission kind) {
  const auto site = state.answers.find(origin);
  if (site == state.answers.end()) return std::nullopt;
  const auto found = site->second.find(kind);
  if (found == site->second.end()) return std::nullopt;
  return found->second;
}

double find_zoom(const settings& state, std::string_view origin) {
  const auto found = state.zoom.find(origin);
  return found == state.zoom.end() ? 1.0 : found->second;
}

bool set_zoom(settings& state, std::string_view origin, double level) {
  if (!is_kept_zoom(level)) return false;
  // find_zoom gives 1 for an absent origin, so level 1 is kept by erasing the entry. The map then
  // holds only levels that differ from it.
  if (level == 1.0) {
    const auto found = state.zoom.find(origin);
    if (found != state.zoom.end()) state.zoom.erase(found);
  } else {
    state.zoom.insert_or_assign(std::string(origin), level);
  }
  return true;
}

bool keep_zoom(settings& state, std::string_view origin, double level) {
  const auto found = state.zoom.find(origin);
  // Copied out before set_zoom, which may overwrite the entry or erase it and leave found
  // dangling.
  const std::optional<double> before =
      found == state.zoom.end() ? std::nullopt : std::optional<double>(found->second);
  if (!set_zoom(state, origin, level)) return false;
  if (fits_the_file(state)) return true;
  // With 1.5 kept and a refused 2.25, this puts 1.5 back. An origin that had no level goes back
  // through 1.0, which erases the new entry.
  set_zoom(state, origin, before.value_or(1.0));
  return false;
}

bool keep_answers(settings& state, std::string_view origin, std::span<const permission> kinds,
                  answer given) {
  auto site = state.answers.find(origin);
  const bool new_site = site == state.answers.end();
  if (new_site)
    site = state.answers.emplace(std::string(origin), std::map<permission, answer>{}).first;
  // A copy of all the site's answers, so undoing both restores the replaced ones and drops the
  // added ones.
  const std::map<permission, answer> before = site->second;
  for (const permission kind : kinds) site->second[kind] = given;
  if (fits_the_file(state)) return true;
  // Erasing a site that was new leaves no empty entry behind after a refused change.
  if (new_site) {
    state.answers.erase(site);
  } else {
    site->second = before;
  }
  return false;
}

std::string write_settings(const settings& state) {
  json::object permissions;
  // The maps iterate in key order, so equal states give the same text.
  for (const auto& [origin, answers] : state.answers) {
    // find_answer gives none for a site without answers just as for an absent one, so leaving it
    // out loses nothing.
    if (answers.empty()) continue;
    json::object entry;
    for (const auto& [kind, given] : answers) {
      entry.push_back({std::string(permission_name(kind)),
                       json::value{std::string(given == answer::allow ? "allow" : "block")}});
    }
    permissions.push_back({origin, json::value{std::move(entry)}});
  }
  json::object zoom;
  for (const auto& [origin, level] : state.zoom) zoom.push_back({origin, json::value{level}});
  json::object document;
  document.push_back({"version", json::value{file_version}});
  document.push_back({"permissions", json::value{std::move(permissions)}});
  document.push_back({"zoom", json::value{std::move(zoom)}});
  return json::write(json::value{std::move(document)}) + "\n";
}

std::optional<settings> read_settings(std::string_view text) {
  const json::read_result read = json::read(text);
  if (!read.parsed) return std::nullopt;
  const json::value& document = *read.parsed;
  const json::value* version = document.find("version");
  // The order of these tests matters: each guards the dereference in the next. A missing version,
  // one that is not a number and a different number are all refused.
  if (version == nullptr || version->get_if<double>() == nullptr ||
      *version->get_if<double>() != file_version) {
    return std::nullopt;
  }
  settings state;
  // A missing member, here or for zoom below, leaves its map empty; one that is present but not an
  // object rejects the text.
  if (const json::value* permissions = document.find("permissions")) {
    const auto* sites = permissions->get_if<json::object>();
    if (sites == nullptr) return std::nullopt;
    for (const json::member& site : *sites) {
      auto answers = read_answers(site.content);
      if (!answers) return std::nullopt;
      // Empty when the site had no entries or only unknown permission names; such a site is not
      // kept.
      if (!answers->empty()) state.answers.emplace(site.name, std::move(*answers));
    }
  }
  if (const json::value* zoom = document.find("zoom")) {
    const auto* sites = zoom->get_if<json::object>();
    if (sites == nullptr) return std::nullopt;
    for (const json::member& site : *sites) {
      const double* level = site.content.get_if<double>();
      if (level == nullptr) return std::nullopt;
      set_zoom(state, site.name, *level);  // a level out of range is dropped, not the file
    }
  }
  return state;
}

}  // namespace qelto::site_settings
