#include "src/site_settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "src/json/reader.hpp"

namespace qelto::site_settings {
namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes, or none when it cannot be read or is larger than any settings file.
std::optional<std::string> read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > json::max_text_bytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return text;
}

std::FILE* create_file(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

bool flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

}  // namespace

loaded_settings load_settings(const std::filesystem::path& file) {
  loaded_settings loaded;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return loaded;
  if (const std::optional<std::string> text = read_whole(file)) {
    if (std::optional<settings> state = read_settings(*text)) {
      loaded.state = std::move(*state);
      return loaded;
    }
  }
  loaded.set_aside = true;
  std::filesystem::path damaged = file;
  damaged += damaged_suffix;
  std::filesystem::rename(file, damaged, error);
  if (!error) loaded.damaged_copy = std::move(damaged);
  return loaded;
}

std::string save_settings(const std::filesystem::path& file, const settings& state) {
  const std::string text = write_settings(state);
  std::filesystem::path temporary = file;
  temporary += ".new";
  {
    std::unique_ptr<std::FILE, file_closer> out(create_file(temporary));
    if (!out) return "unable to create " + temporary.string() + ": " + std::strerror(errno);
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
        !flush_to_disk(out.get())) {
      const std::string reason = std::strerror(errno);
      out.reset();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "unable to write " + temporary.string() + ": " + reason;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return "unable to replace " + file.string() + ": " + error.message();
  }
  return {};
}

}  // namespace qelto::site_settings
