#pragma once
// The once-per-start question to the exam server: is this version still accepted?
#include <atomic>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "shell/shell.h"

namespace vovodive {

// Set once this version is known to be too old; never cleared. Exam entries refuse while set.
extern std::atomic<bool> update_required_flag;

// Where the window "main" reaches the program's own update page.
inline constexpr std::string_view UPDATE_ERROR_URL = "http://dovoridi.localhost/";

// The script that sends the page to the address when the window refuses to navigate there.
std::string update_fallback_script(std::string_view address);

// Asks the exam server once; when this version is too old, sets the flag and shows the update
// page in the window "main". Any failure leaves the program usable.
asio::awaitable<void> update_check(shell::AppHandle app);

}  // namespace vovodive
