#include "lib/downloads.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <expected>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "sys/folders.h"
#include "util/debug_form.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/template.h"
#include "util/url.h"
#include "util/url_encoding.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view default_file_name = "fichier";
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Candidates tried after the time-tagged name before the handler gives up choosing.
constexpr int counter_limit = 1000;

// File systems take names of up to 255 bytes. A saved name leaves room for the longest tag the
// handler may add: "-", the seconds (20 digits at most), "-" and the counter.
constexpr std::size_t name_limit = 255 - (1 + 20 + 1 + 4);
// An extension longer than this is part of the name, not a type worth keeping.
constexpr std::size_t kept_extension_limit = 32;

// Characters that reorder the text around them: a name could show "txt.exe" for an ".exe".
constexpr std::string_view bidirectional_controls[] = {
    "\xD8\x9C",                                                          // U+061C
    "\xE2\x80\x8E", "\xE2\x80\x8F",                                      // U+200E, U+200F
    "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A to U+202E
    "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",                  // U+2066 to U+2069
};

// Bytes as UTF-8 text, each maximal ill-formed subsequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text += bytes[i++];
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    }
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + valid]);
      const bool fits = valid == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
      if (!fits) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      text += replacement_character;
      i += std::max<std::size_t>(valid, 1);
    }
  }
  return text;
}

// A file name from UTF-8 text; narrow strings mean the local code page on Windows.
fs::path utf8_path(std::string_view text) {
  return fs::path{std::u8string{reinterpret_cast<const char8_t*>(text.data()), text.size()}};
}

bool is_forbidden_in_names(unsigned char c) {
  constexpr std::string_view reserved = "/\\<>:\"|?*";
  return c < 0x20 || c == 0x7F || reserved.find(static_cast<char>(c)) != std::string_view::npos;
}

// Windows opens a device, not a file, for these names, whatever extension follows them. It
// reads the superscript digits one to three as digits too.
bool is_device_name(std::string_view name) {
  std::string stem{name.substr(0, name.find('.'))};
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$")
    return true;
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  const std::string_view number = std::string_view{stem}.substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::string without_bidirectional_controls(std::string text) {
  for (std::string_view control : bidirectional_controls)
    for (auto at = text.find(control); at != std::string::npos; at = text.find(control, at))
      text.erase(at, control.size());
  return text;
}

// The longest start of text that fits in size bytes and ends between two characters.
std::string_view utf8_prefix(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// The name cut to name_limit bytes, its extension kept.
std::string shortened(std::string_view name) {
  if (name.size() <= name_limit) return std::string{name};
  const std::size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  if (extension.size() > kept_extension_limit) extension = "";
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  return std::string{utf8_prefix(stem, name_limit - extension.size())} + std::string{extension};
}

std::uint64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

// Where the download goes, or why it goes nowhere.
std::expected<fs::path, std::string> download_target(std::string_view name) {
  auto folder = sys::downloads_folder();
  if (!folder) return std::unexpected(folder.error());
  auto destination = download_destination(*folder, name, unix_seconds_now(), download_path_taken);
  if (!destination) return std::unexpected("no free name for it in " + folder->string());
  return std::move(*destination);
}

// False when the download must not start: the web view's own choice of destination is the
// engine's suggestion, which the answer names and which may point anywhere.
bool download_requested(const shell::WebView& webview, shell::DownloadRequested& request) {
  const std::string name = download_file_name(request.url);
  auto target = download_target(name);
  if (!target) {
    eprint_line("[downloads] annulé : " + debug_escaped(name) + " (" + debug_escaped(target.error()) + ")");
    return false;
  }
  request.destination = std::move(*target);
  eprint_line("[downloads] démarré : " + debug_escaped(name));
  show_download_toast(webview, "⬇ Téléchargement de " + name + " démarré…", "#0b1020",
                      15000);
  return true;
}

void download_finished(const shell::WebView& webview, const shell::DownloadFinished& finished) {
  const std::string name = download_file_name(finished.url);
  eprint_line(std::string{"[downloads] terminé (success="} +
              (finished.success ? "true" : "false") + ") : " + debug_escaped(name));
  if (finished.success)
    show_download_toast(webview,
                        "✓ " + name +
                            " téléchargé — disponible dans votre dossier Téléchargements",
                        "#14532d", 10000);
  else
    show_download_toast(webview, "✗ Le téléchargement a échoué. Réessayez.", "#7f1d1d",
                        8000);
}

}  // namespace

bool handle_download(const shell::WebView& webview, shell::DownloadEvent& event) {
  if (auto* request = std::get_if<shell::DownloadRequested>(&event))
    return download_requested(webview, *request);
  download_finished(webview, std::get<shell::DownloadFinished>(event));
  return true;
}

std::string download_file_name(std::string_view url) {
  const auto parsed = url::parse(url);
  if (!parsed) return std::string{default_file_name};
  const auto segments = parsed->path_segments();
  if (!segments || segments->empty() || segments->back().empty())
    return std::string{default_file_name};
  return utf8_lossy(url::encoding::percent_decode(segments->back()));
}

void show_download_toast(const shell::WebView& webview, std::string_view message,
                         std::string_view colour, int display_ms) {
  // A notice that cannot be shown is no reason to disturb the download.
  (void)shell::eval(webview.window, download_toast_code(resources::download_toast_script, message,
                                                        colour, display_ms));
}

std::string safe_file_name(std::string_view name) {
  std::string safe{name};
  for (char& c : safe)
    if (is_forbidden_in_names(static_cast<unsigned char>(c))) c = '_';
  safe = shortened(without_bidirectional_controls(std::move(safe)));
  // Windows drops trailing dots and blanks, which would turn "..." into the folder itself.
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  if (safe.empty()) return std::string{default_file_name};
  if (is_device_name(safe)) safe.insert(0, 1, '_');
  return safe;
}

std::string tagged_file_name(std::string_view name, std::string_view tag) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string{name} + "-" + std::string{tag};
  return std::string{name.substr(0, dot)} + "-" + std::string{tag} + std::string{name.substr(dot)};
}

bool download_path_taken(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

std::optional<fs::path> download_destination(const fs::path& folder, std::string_view name,
                                             std::uint64_t unix_seconds, const PathTaken& taken) {
  const std::string safe = safe_file_name(name);
  const auto in_folder = [&folder](const std::string& file) { return folder / utf8_path(file); };
  fs::path candidate = in_folder(safe);
  if (!taken(candidate)) return candidate;

  const std::string seconds = std::to_string(unix_seconds);
  candidate = in_folder(tagged_file_name(safe, seconds));
  // Two downloads of one name within a second meet here; neither may replace the other.
  for (int counter = 2; taken(candidate); ++counter) {
    if (counter > counter_limit) return std::nullopt;
    candidate = in_folder(tagged_file_name(safe, seconds + "-" + std::to_string(counter)));
  }
  return candidate;
}

std::string download_toast_code(std::string_view script, std::string_view message,
                                std::string_view colour, int display_ms) {
  std::string literal;
  try {
    literal = nlohmann::json(message).dump();
  } catch (const nlohmann::json::exception&) {
    literal = "\"…\"";
  }
  // The message goes in last so that a placeholder written inside it stays text.
  return fill_template(script, {{"COLOR", colour},
                                {"DURATION_MS", std::to_string(display_ms)},
                                {"MESSAGE", literal}});
}

}  // namespace vovodive
