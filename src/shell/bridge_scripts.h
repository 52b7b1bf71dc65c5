#pragma once
#include <string_view>

namespace shell::bridge {

// The isolated script world that holds the native message handler; no page script runs there.
inline constexpr std::string_view WORLD = "shell-bridge";
inline constexpr std::string_view HANDLER = "shellBridge";

// Main world, top-level document: window.shellBridge with invoke, listen and unlisten.
extern const std::string_view PAGE_SCRIPT;
// Bridge world, top-level document: relays the page's requests to the native handler and
// delivers events the page listens to.
extern const std::string_view RELAY_SCRIPT;
// Main world: hands link clicks for outside URLs to the system's handler.
extern const std::string_view LINK_CLICK_SCRIPT;

}  // namespace shell::bridge
