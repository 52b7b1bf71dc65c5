#pragma once
// Downloads of the exam page: each file goes to the user's Downloads folder under the name its
// URL gives it, and the candidate sees a notice when it starts and when it ends.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vovodive {

// The download handler of the exam window. It refuses a download only when it has no safe
// destination for it (no Downloads folder, or no free name there): the download is then
// cancelled and ends as failed, and nothing is written anywhere.
bool handle_download(const shell::WebView& webview, shell::DownloadEvent& event);

// The name of the file a URL points at: its last path segment, percent-decoded, with invalid
// UTF-8 replaced by U+FFFD; "fichier" when the URL names no file.
std::string download_file_name(std::string_view url);

// Shows a notice at the bottom of the page; colour is a "#rrggbb" text.
void show_download_toast(const shell::WebView& webview, std::string_view message,
                         std::string_view colour, int display_ms);

// ---- the handler's choices, apart from its effects -------------------------------------------

// The name made fit to be a single file inside a folder, on every system the program runs on:
// no separators, no characters a file system refuses, no name that means the folder itself or
// its parent, no device name, no control that reorders how it reads, and short enough for the
// file system with any tag added (cut between two characters, its extension kept).
std::string safe_file_name(std::string_view name);

// The name with a tag before its last dot, or at its end when it has none:
// ("report.pdf", "1700000000") gives "report-1700000000.pdf".
std::string tagged_file_name(std::string_view name, std::string_view tag);

// Answers whether something already exists at a path.
using PathTaken = std::function<bool(const std::filesystem::path&)>;

// The file system's answer: a link counts as taken even when it leads nowhere, since writing
// through it would leave the folder; a path whose state cannot be read counts as free.
bool download_path_taken(const std::filesystem::path& path);

// Where a download called name goes in folder: the safe name when it is free, else the name
// tagged with the seconds, else with the seconds and a counter (-2, -3, ...), so that no file is
// ever replaced. Empty when every candidate is taken.
std::optional<std::filesystem::path> download_destination(const std::filesystem::path& folder,
                                                          std::string_view name,
                                                          std::uint64_t unix_seconds,
                                                          const PathTaken& taken);

// The notice script with its message, colour and display time filled in.
std::string download_toast_code(std::string_view script, std::string_view message,
                                std::string_view colour, int display_ms);

}  // namespace vovodive
