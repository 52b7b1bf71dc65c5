/*
 * Assembles the shell's access-control data. The core manifests are joined by an application
 * manifest generated from OWN_COMMANDS. The main window's permission identifiers are resolved into
 * allowed and denied commands, and each command is given the main window's grants: the local
 * origin plus one grant per remote origin. The URL opener's global scope is added last. Any
 * pattern that fails to compile, or any failed resolution, returns its error text instead of
 * partial permissions.
 */
#include "app_context/permissions.h"

#include <vector>

#include "app_context/hosts.h"
#include "app_context/main_window.h"
#include "shell/core_permissions.h"

namespace vovodive::app_context {
namespace {

namespace core = shell::core_permissions;

// Example: a command "foo_bar" gets the identifier "allow-foo-bar".
std::string permission_identifier(std::string_view command) {
  std::string identifier = "allow-" + std::string(command);
  for (char& c : identifier)
    if (c == '_') c = '-';
  return identifier;
}

shell::acl::Manifest own_manifest() {
  shell::acl::Manifest manifest;
  for (auto command : OWN_COMMANDS)
    manifest.permissions.push_back({permission_identifier(command), {std::string(command)}, {}});
  return manifest;
}

// Every https origin carries the port suffix. The development server is plain http with its
// explicit port. The seven entries match the array's size.
std::array<std::string, 7> remote_origins() {
  auto https = [](std::string_view prefix, std::string_view host) {
    return "https://" + std::string(prefix) + std::string(host) + std::string(hosts::port_suffix);
  };
  return {
      https("", hosts::product_host),   https("*.", hosts::product_host), https("*.", hosts::sibling_host),
      https("", hosts::sibling_host),   https("", hosts::maker_app_host), https("*.", hosts::maker_domain),
      "http://" + std::string(hosts::dev_server_host) + ":" + std::string(hosts::dev_server_port),
  };
}

// What the main window is granted: the shell's default set, the two window setters, opening a
// URL, and every own command.
std::vector<std::string> granted_permissions() {
  std::vector<std::string> granted = {std::string(core::CORE_DEFAULT), std::string(core::ALLOW_SET_ALWAYS_ON_TOP),
                                      std::string(core::ALLOW_SET_FULLSCREEN), std::string(core::ALLOW_OPEN_URL)};
  for (const auto& permission : APP_PERMISSIONS.permissions) granted.push_back(permission.identifier);
  return granted;
}

// The local grant first, then one remote grant for each remote origin. Every grant compiles its
// patterns anew, so that no two grants share state.
std::expected<std::vector<shell::acl::CommandGrant>, std::string> main_window_grants() {
  auto grant = [](shell::acl::GrantOrigin origin) {
    // The window pattern is the literal label, so the grant only matches the window named
    // MAIN_WINDOW.
    return shell::acl::CommandGrant{std::move(origin), {shell::WildcardPattern::compile(MAIN_WINDOW)}, {}, {}};
  };
  std::vector<shell::acl::CommandGrant> grants;
  grants.push_back(grant(shell::acl::LocalOrigin{}));
  for (const auto& text : REMOTE_ORIGINS) {
    auto pattern = shell::UrlPattern::compile(text);
    // The first origin that fails to compile ends the build of grants, with that origin named in
    // the error.
    if (!pattern) return std::unexpected("remote origin " + text + ": " + pattern.error());
    grants.push_back(grant(shell::acl::RemoteOrigin{text, std::move(*pattern)}));
  }
  return grants;
}

std::expected<shell::acl::GlobalScope, std::string> url_opener_scope() {
  shell::acl::GlobalScope scope;
  for (auto text : EXTERNAL_URL_SCOPE) {
    if (auto pattern = shell::UrlPattern::compile(text); !pattern)
      return std::unexpected("URL opener scope " + std::string(text) + ": " + pattern.error());
    // The pattern is compiled only to check the text. The scope keeps the text itself, as a JSON
    // object {"url": text}.
    scope.allow.push_back(nlohmann::json{{"url", text}});
  }
  return scope;
}

}  // namespace

const shell::acl::Manifest APP_PERMISSIONS = own_manifest();
// Defined after APP_PERMISSIONS in this file, and both are initialised in that order.
const std::array<std::string, 7> REMOTE_ORIGINS = remote_origins();

std::expected<shell::acl::Permissions, std::string> build_permissions() {
  shell::acl::Permissions permissions;
  permissions.manifests = core::manifests();
  // The application manifest is stored under APP_MANIFEST, replacing any entry already under that
  // key.
  permissions.manifests[std::string(shell::acl::APP_MANIFEST)] = APP_PERMISSIONS;

  const auto granted = granted_permissions();
  auto commands = shell::acl::resolve_permissions(permissions.manifests, granted);
  if (!commands) return std::unexpected(commands.error());
  auto& resolved = permissions.resolved;
  // Denied commands receive the same main-window grants as allowed ones. Each pair points from a
  // resolved list to its table.
  for (auto [names, table] : {std::pair{&commands->allowed, &resolved.allowed}, {&commands->denied, &resolved.denied}})
    for (const auto& command : *names) {
      auto grants = main_window_grants();
      // An error here returns before any later command is added.
      if (!grants) return std::unexpected(grants.error());
      table->emplace(command, std::move(*grants));
    }
  auto scope = url_opener_scope();
  if (!scope) return std::unexpected(scope.error());
  resolved.global_scopes.emplace(std::string(core::URL_OPENER_PLUGIN), std::move(*scope));
  resolved.has_app_permissions = true;
  return permissions;
}

}  // namespace vovodive::app_context
