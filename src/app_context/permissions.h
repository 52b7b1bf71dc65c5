#pragma once
// Which page may call which command: the application's own manifest, the origins from which the
// window "main" may call, the addresses the URL opener may hand to the system, and the table
// the shell checks every call against.
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "shell/acl.h"

namespace vovodive::app_context {

// The page commands of the program, in byte order.
inline constexpr std::array<std::string_view, 8> OWN_COMMANDS = {
    "arm_native_heartbeat", "attestation_context", "close_forbidden_apps", "enter_exam_mode",
    "exit_exam_mode",       "focus_window",        "list_forbidden_apps",  "set_capture_allowed",
};

// One permission "allow-<command with hyphens>" for each own command.
extern const shell::acl::Manifest APP_PERMISSIONS;

// The remote origins allowed besides the local pages, in the order their grants take.
extern const std::array<std::string, 7> REMOTE_ORIGINS;

// What the URL opener may open.
inline constexpr std::array<std::string_view, 4> EXTERNAL_URL_SCOPE = {"mailto:*", "tel:*", "http://*", "https://*"};

// The manifests and the resolved table; an error names the pattern or permission that failed.
std::expected<shell::acl::Permissions, std::string> build_permissions();

}  // namespace vovodive::app_context
