#pragma once
// The page scripts and pages of scripts/, embedded when the program is built.
#include <string_view>

namespace vovodive::resources {

extern const std::string_view offline_banner_script;
extern const std::string_view vovodive_global_script;
extern const std::string_view login_redirect_script;
extern const std::string_view engine_guard_script;
extern const std::string_view keyboard_guard_script;
extern const std::string_view download_toast_script;
extern const std::string_view compat_page;
extern const std::string_view update_page;
#ifdef VOVODIVE_TEST_BUILD
// Test builds only: the script through which the tests drive pages they do not author.
extern const std::string_view test_probe_script;
#endif

}  // namespace vovodive::resources
