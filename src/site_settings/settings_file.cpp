/*
 * Moves settings between memory and their file, leaving the text form to read_settings and
 * write_settings. Loading reads the bytes and parses them; if either fails, the file is renamed to
 * a free damaged name and the state stays empty. Saving checks the size, writes a temporary file
 * and renames it over the target. Failures are reported on standard error and also reach the
 * caller in the returned value.
 */
#include "src/site_settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qelto::site_settings {
namespace {

// Lets unique_ptr close the file on every way out. The result of fclose is dropped, so write
// errors have to be caught by flush_to_disk before that.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes, or why they are not settings' bytes.
std::variant<std::string, std::string_view> read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string_view("it cannot be opened");
  std::string text;
  char buffer[4096];
  // A short last read sets the fail state but still delivers bytes, which gcount counts. A file of
  // 5000 bytes gives 4096, then 904, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked after each chunk, so an oversized file is given up at most one buffer past the
    // limit.
    if (text.size() > max_settings_bytes) return std::string_view("it is too long");
  }
  // Reaching the end sets the eof and fail bits but not the bad bit, so a normal end passes here.
  if (in.bad()) return std::string_view("it cannot be read");
  return text;
}

// The first of "<file>.damaged", "<file>.damaged-2", ... that is free; empty when none of the
// first thousand is.
std::filesystem::path free_damaged_name(const std::filesystem::path& file) {
  constexpr int most_copies = 1000;
  for (int number = 1; number <= most_copies; ++number) {
    std::filesystem::path name = file;
    name += damaged_suffix;
    if (number > 1) name += "-" + std::to_string(number);
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) return name;
  }
  return {};
}

void report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::FILE* create_file(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

bool flush_to_disk(std::FILE* file) {
  // fflush hands the C library's buffer to the system, and the call below asks the system to put
  // it on the disk. The order matters: the second call does not see bytes still in the buffer.
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

std::string write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temporary = file;
  // In the same folder as the target, so the rename need not cross file systems. Opening with "wb"
  // empties a leftover of the same name.
  temporary += ".new";
  {
    std::unique_ptr<std::FILE, file_closer> out(create_file(temporary));
    if (!out) return "unable to create " + temporary.string() + ": " + std::strerror(errno);
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
        !flush_to_disk(out.get())) {
      // Copied first, because closing and removing the file can change errno.
      const std::string reason = std::strerror(errno);
      out.reset();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "unable to write " + temporary.string() + ": " + reason;
    }
  }
  // The block above has closed the temporary file by now, which Windows needs before the rename.
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return "unable to replace " + file.string() + ": " + error.message();
  }
  return {};
}

}  // namespace

loaded_settings load_settings(const std::filesystem::path& file) {
  loaded_settings loaded;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return loaded;
  auto text = read_whole(file);
  // Stands when the bytes were read but do not parse; a reason from read_whole replaces it.
  std::string_view why = "it holds no site settings";
  if (const auto* bytes = std::get_if<std::string>(&text)) {
    if (std::optional<settings> state = read_settings(*bytes)) {
      loaded.state = std::move(*state);
      return loaded;
    }
  } else {
    why = std::get<std::string_view>(text);
  }
  // Set before the move is tried, so it holds even when the file stays in place. damaged_copy is
  // filled only after a rename that succeeded.
  loaded.set_aside = true;
  const std::string damaged = "the site settings file " + file.string() + " is damaged (" +
                              std::string(why) + "): the settings start empty";
  std::filesystem::path copy = free_damaged_name(file);
  if (copy.empty()) {
    report(damaged + ", and it is left in place: every name to move it to is taken");
    return loaded;
  }
  std::filesystem::rename(file, copy, error);
  if (error) {
    report(damaged + ", and it could not be moved aside: " + error.message());
    return loaded;
  }
  report(damaged + ", and it is kept as " + copy.string());
  loaded.damaged_copy = std::move(copy);
  return loaded;
}

std::string save_settings(const std::filesystem::path& file, const settings& state) {
  const std::string text = write_settings(state);
  // The size is checked before any file is touched, so a refused save leaves the old file as it
  // was.
  std::string error = text.size() > max_settings_bytes
                          ? "the settings would take " + std::to_string(text.size()) +
                                " bytes, more than the " + std::to_string(max_settings_bytes) +
                                " a file may hold"
                          : write_file(file, text);
  if (!error.empty()) report("the site settings were not saved: " + error);
  return error;
}

}  // namespace qelto::site_settings
