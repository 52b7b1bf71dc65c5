#pragma once
// The user's own folders.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vovodive::sys {

// The user's Downloads folder, created when it does not exist yet.
std::expected<std::filesystem::path, std::string> downloads_folder();

// A temporary folder that belongs to the user where the system offers one, else the system's
// temporary folder.
std::expected<std::filesystem::path, std::string> user_temp_folder();

// A folder of the program's own for state that must outlive a crash, a logout and a reboot, seen
// by the user only. Linux: `name` under the user's state folder (XDG_STATE_HOME when absolute, else
// ~/.local/state), taken only when it is a real folder of the user's own, a link never followed,
// and made with mode 0700 (missing parents too) when `make` says so; where no such folder can be
// had, user_temp_folder(). Windows: user_temp_folder(), which lasts there.
std::expected<std::filesystem::path, std::string> lasting_state_folder(std::string_view name, bool make);

}  // namespace vovodive::sys
