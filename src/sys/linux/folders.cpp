#include "sys/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace vovodive::sys {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string{value};
}

std::expected<fs::path, std::string> home_folder() {
  if (auto home = environment_value("HOME")) return fs::path{*home};
  // Without HOME (a service, a scrubbed environment) the password database still knows it.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0')
    return fs::path{found->pw_dir};
  return std::unexpected(std::string{"no home folder: HOME is not set and the user has none"});
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// One line of user-dirs.dirs, a shell fragment written as KEY="value", where the value is either
// "$HOME" with an optional "/..." after it or an absolute path, and a backslash quotes the next
// character. Lines of any other shape are not ours to guess at.
std::optional<fs::path> download_entry(std::string_view line, const fs::path& home) {
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
  line = skip_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line = skip_blanks(line.substr(key.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      closed = true;
      break;
    } else {
      value += line[i];
    }
  }
  if (!closed) return std::nullopt;

  constexpr std::string_view home_variable = "$HOME";
  if (value.starts_with(home_variable)) {
    std::string_view rest = std::string_view{value}.substr(home_variable.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEWORK" is not home
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return rest.empty() ? home : home / rest;
  }
  if (value.starts_with('/')) return fs::path{value};
  return std::nullopt;
}

fs::path user_dirs_file(const fs::path& home) {
  auto config = environment_value("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and to be ignored.
  if (config && fs::path{*config}.is_absolute()) return fs::path{*config} / "user-dirs.dirs";
  return home / ".config" / "user-dirs.dirs";
}

fs::path configured_downloads(const fs::path& home) {
  std::ifstream file{user_dirs_file(home)};
  std::optional<fs::path> folder;
  // A later assignment wins, as when the shell reads the file.
  for (std::string line; std::getline(file, line);)
    if (auto entry = download_entry(line, home)) folder = std::move(entry);
  return folder ? *folder : home / "Downloads";
}

// A relative XDG_STATE_HOME is invalid and to be ignored, as is a relative home.
std::optional<fs::path> state_home() {
  if (auto state = environment_value("XDG_STATE_HOME"); state && fs::path{*state}.is_absolute()) return fs::path{*state};
  auto home = home_folder();
  if (!home || !home->is_absolute()) return std::nullopt;
  return *home / ".local" / "state";
}

// The folder and its missing parents, each made for the user only.
bool make_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT || folder.parent_path() == folder) return false;
  return make_private_folder(folder.parent_path()) && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

// The path's own entry, a link not followed: a folder that belongs to the user. Anything else
// there (a link, a file, someone else's folder) could hand our files to another.
bool is_own_folder(const fs::path& folder) {
  struct stat status{};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

std::optional<fs::path> own_state_folder(std::string_view name, bool make) {
  const auto home = state_home();
  if (!home) return std::nullopt;
  const fs::path folder = *home / name;
  if (make) (void)make_private_folder(folder);
  if (!is_own_folder(folder)) return std::nullopt;
  return folder;
}

}  // namespace

std::expected<fs::path, std::string> downloads_folder() {
  auto home = home_folder();
  if (!home) return std::unexpected(home.error());
  fs::path folder = configured_downloads(*home);

  std::error_code error;
  fs::create_directories(folder, error);
  if (!error && !fs::is_directory(folder, error) && !error)
    error = std::make_error_code(std::errc::not_a_directory);
  if (error)
    return std::unexpected("Downloads folder " + folder.string() +
                           " unavailable: " + error.message());
  return folder;
}

std::expected<fs::path, std::string> user_temp_folder() {
  // The runtime folder is private to the user; the shared temporary folder is not.
  if (auto runtime = environment_value("XDG_RUNTIME_DIR")) {
    std::error_code error;
    if (fs::is_directory(*runtime, error)) return fs::path{*runtime};
  }
  if (auto temp = environment_value("TMPDIR")) return fs::path{*temp};
  return fs::path{"/tmp"};
}

std::expected<fs::path, std::string> lasting_state_folder(std::string_view name, bool make) {
  // The runtime folder goes at logout and the temporary one at reboot: the last resorts.
  if (auto folder = own_state_folder(name, make)) return *folder;
  return user_temp_folder();
}

}  // namespace vovodive::sys
