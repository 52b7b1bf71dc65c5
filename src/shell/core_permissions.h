#pragma once
// The shell's own permission manifests for its plug-ins (events, window, URL opener) and the
// names of the commands that it implements. A command is named "PLUGIN.command".
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "shell/acl.h"

namespace shell::core_permissions {

inline constexpr std::string_view EVENT_PLUGIN = "event";
inline constexpr std::string_view WINDOW_PLUGIN = "window";
inline constexpr std::string_view URL_OPENER_PLUGIN = "url_opener";
// A manifest of its own holding only the default set of every core plug-in (events, window).
inline constexpr std::string_view CORE_PLUGIN = "core-plugins";

inline constexpr std::string_view EVENT_LISTEN = "event.listen";
inline constexpr std::string_view EVENT_UNLISTEN = "event.unlisten";
inline constexpr std::string_view EVENT_EMIT = "event.emit";
inline constexpr std::string_view EVENT_EMIT_TO = "event.emit_to";
inline constexpr std::string_view WINDOW_TITLE = "window.title";
inline constexpr std::string_view WINDOW_INNER_SIZE = "window.inner_size";
inline constexpr std::string_view WINDOW_IS_FULLSCREEN = "window.is_fullscreen";
inline constexpr std::string_view WINDOW_IS_FOCUSED = "window.is_focused";
inline constexpr std::string_view WINDOW_IS_DECORATED = "window.is_decorated";
inline constexpr std::string_view WINDOW_IS_RESIZABLE = "window.is_resizable";
inline constexpr std::string_view WINDOW_IS_VISIBLE = "window.is_visible";
inline constexpr std::string_view WINDOW_SET_FULLSCREEN = "window.set_fullscreen";
inline constexpr std::string_view WINDOW_SET_ALWAYS_ON_TOP = "window.set_always_on_top";
inline constexpr std::string_view URL_OPENER_OPEN_URL = "url_opener.open_url";

// Every command the shell implements, in byte order.
inline constexpr std::array SHELL_COMMANDS = {
    EVENT_EMIT,          EVENT_EMIT_TO,         EVENT_LISTEN,         EVENT_UNLISTEN,
    URL_OPENER_OPEN_URL, WINDOW_INNER_SIZE,     WINDOW_IS_DECORATED,  WINDOW_IS_FOCUSED,
    WINDOW_IS_FULLSCREEN, WINDOW_IS_RESIZABLE,  WINDOW_IS_VISIBLE,    WINDOW_SET_ALWAYS_ON_TOP,
    WINDOW_SET_FULLSCREEN, WINDOW_TITLE,
};

// Permission names as a capability writes them.
inline constexpr std::string_view CORE_DEFAULT = "core-plugins:default";
inline constexpr std::string_view ALLOW_SET_FULLSCREEN = "window:allow-set-fullscreen";
inline constexpr std::string_view ALLOW_SET_ALWAYS_ON_TOP = "window:allow-set-always-on-top";
inline constexpr std::string_view ALLOW_OPEN_URL = "url_opener:allow-open-url";

// The manifests keyed by plug-in name. The default sets hold the event commands and the window
// queries; the window setters and opening a URL are separate permissions.
std::map<std::string, acl::Manifest> manifests();

}  // namespace shell::core_permissions
