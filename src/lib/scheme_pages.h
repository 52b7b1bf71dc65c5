#pragma once
// The two pages that the program serves on its own URI schemes.
#include "shell/shell.h"

namespace vovodive {

inline constexpr std::string_view COMPAT_SCHEME = "revoruvu";
inline constexpr std::string_view UPDATE_SCHEME = "dovoridi";

// Every path, method and body of the scheme gets the same page.
shell::SchemeResponse serve_compat_page(const shell::SchemeRequest& request);
shell::SchemeResponse serve_update_page(const shell::SchemeRequest& request);

}  // namespace vovodive
