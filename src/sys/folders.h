#pragma once
// The user's own folders.
#include <expected>
#include <filesystem>
#include <string>

namespace vovodive::sys {

// The user's Downloads folder, created when it does not exist yet.
std::expected<std::filesystem::path, std::string> downloads_folder();

// A temporary folder that belongs to the user where the system offers one, else the system's
// temporary folder.
std::expected<std::filesystem::path, std::string> user_temp_folder();

}  // namespace vovodive::sys
