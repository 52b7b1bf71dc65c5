#pragma once
#include <string>

namespace vovodive::app_context {

// APP_CSP: the content-security policy of the documents the shell serves itself, for the hosts
// of this build.
std::string app_csp();

}  // namespace vovodive::app_context
