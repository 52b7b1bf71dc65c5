/*
 * Builds the permission manifests of the shell's own plug-ins, keyed by plug-in name. Each command
 * gets one permission of its own, and a plug-in that has defaults gets a set named "default". The
 * core-plugins manifest has no permissions of its own; its default set only points at the event
 * and window default sets.
 */
#include "shell/core_permissions.h"

#include <vector>

namespace shell::core_permissions {
namespace {

// A plug-in's manifest: "allow-<command with hyphens>" for each command, and a default set
// named "default" holding those of `defaults`.
acl::Manifest plugin_manifest(std::vector<std::string> commands, const std::vector<std::string>& defaults) {
  acl::Manifest manifest;
  // Turns a command into a permission identifier, for example set_always_on_top into
  // allow-set-always-on-top.
  auto identifier = [](std::string command) {
    for (char& c : command)
      if (c == '_') c = '-';
    return "allow-" + command;
  };
  for (auto& command : commands) manifest.permissions.push_back({identifier(command), {command}, {}});
  // With no defaults, as for the URL opener, the manifest has no default set at all.
  if (!defaults.empty()) {
    manifest.default_permission = "default";
    for (const auto& command : defaults) manifest.default_permissions.push_back(identifier(command));
  }
  return manifest;
}

}  // namespace

std::map<std::string, acl::Manifest> manifests() {
  const std::vector<std::string> event_commands = {"listen", "unlisten", "emit", "emit_to"};
  const std::vector<std::string> window_queries = {"title",       "inner_size",   "is_fullscreen", "is_focused",
                                                   "is_decorated", "is_resizable", "is_visible"};
  // The window plug-in has nine commands, but its default set holds only the seven queries. Each
  // setter needs its own permission.
  std::vector<std::string> window_commands = window_queries;
  window_commands.insert(window_commands.end(), {"set_fullscreen", "set_always_on_top"});

  std::map<std::string, acl::Manifest> all;
  all[std::string(EVENT_PLUGIN)] = plugin_manifest(event_commands, event_commands);
  all[std::string(WINDOW_PLUGIN)] = plugin_manifest(window_commands, window_queries);
  all[std::string(URL_OPENER_PLUGIN)] = plugin_manifest({"open_url"}, {});
  all[std::string(CORE_PLUGIN)] = acl::Manifest{
      .default_permission = "default",
      .default_permissions = {std::string(EVENT_PLUGIN) + ":default", std::string(WINDOW_PLUGIN) + ":default"},
      .permissions = {}};
  return all;
}

}  // namespace shell::core_permissions
