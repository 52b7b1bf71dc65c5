/*
 * Resolves permission names from manifests into sets of allowed and denied commands, and classes a
 * calling page as local or remote. Each command call is then checked against the resolved table,
 * deny grants first. Resolution recurses through default sets and keeps a visited set, so sets
 * that name each other stop. A call is admitted only by a grant whose origin kind matches the page
 * and whose window or webview patterns match its labels. URL scopes are a separate check: a
 * matching deny entry refuses, and otherwise a matching allow entry is needed.
 */
#include "shell/acl.h"

#include <algorithm>
#include <set>

namespace shell::acl {
namespace {

struct Collected {
  std::set<std::string> allowed;
  std::set<std::string> denied;
  std::set<std::string> visited;  // "plugin:identifier", so that sets naming each other end
};

std::string command_key(std::string_view plugin, std::string_view command) {
  // The application's commands keep their bare name: ("__app-acl__", "quit") gives "quit", while
  // ("fs", "read") gives "fs.read".
  if (plugin == APP_MANIFEST) return std::string(command);
  return std::string(plugin) + "." + std::string(command);
}

// Adds what one permission grants; `within` is the manifest that a bare identifier refers to.
std::expected<void, std::string> collect(const std::map<std::string, Manifest>& manifests, std::string_view name,
                                         std::string_view within, Collected& out) {
  const auto colon = name.find(':');
  // Without a colon, the name belongs to within, so "read" expanded inside "fs" becomes "fs:read".
  // With a colon, the prefix wins, even for a member of another manifest's default set.
  const std::string plugin{colon == std::string_view::npos ? within : name.substr(0, colon)};
  const std::string identifier{colon == std::string_view::npos ? name : name.substr(colon + 1)};
  // Each plugin:identifier pair is expanded once; a repeat, including one reached through a cycle,
  // adds nothing and counts as success.
  if (!out.visited.insert(plugin + ":" + identifier).second) return {};

  const auto manifest = manifests.find(plugin);
  if (manifest == manifests.end()) return std::unexpected("unknown permission " + std::string(name));
  // The default set's identifier is tried before the ordinary permissions, so a permission with
  // the same identifier is never reached. The set's members resolve relative to this plugin.
  if (manifest->second.default_permission == identifier) {
    for (const auto& member : manifest->second.default_permissions)
      if (auto added = collect(manifests, member, plugin, out); !added) return added;
    return {};
  }
  const auto& permissions = manifest->second.permissions;
  const auto permission = std::ranges::find(permissions, identifier, &Permission::identifier);
  // A name that is neither the default set nor a listed permission fails the whole resolution.
  if (permission == permissions.end()) return std::unexpected("unknown permission " + std::string(name));
  for (const auto& command : permission->allow_commands) out.allowed.insert(command_key(plugin, command));
  for (const auto& command : permission->deny_commands) out.denied.insert(command_key(plugin, command));
  return {};
}

bool grant_admits(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
                  const PageOrigin& origin) {
  if (const auto* remote = std::get_if<RemoteOrigin>(&grant.origin)) {
    // A remote grant needs a remote page that matches its pattern; the else branch makes a local
    // grant need a local page.
    if (origin.local || !remote->pattern.matches(origin.url)) return false;
  } else if (!origin.local) {
    return false;
  }
  auto label_matches = [](std::string_view label) {
    return [label](const WildcardPattern& pattern) { return pattern.matches(label); };
  };
  // Either label is enough: any matching window pattern or webview pattern admits the call, and a
  // grant with both lists empty admits nothing.
  return std::ranges::any_of(grant.windows, label_matches(window_label)) ||
         std::ranges::any_of(grant.webviews, label_matches(webview_label));
}

}  // namespace

std::expected<GrantedCommands, std::string> resolve_permissions(const std::map<std::string, Manifest>& manifests,
                                                                std::span<const std::string> permissions) {
  Collected collected;
  for (const auto& name : permissions)
    if (auto added = collect(manifests, name, APP_MANIFEST, collected); !added)
      return std::unexpected(added.error());
  // The sets yield byte-ordered lists without duplicates; one command can still be in both lists.
  return GrantedCommands{{collected.allowed.begin(), collected.allowed.end()},
                         {collected.denied.begin(), collected.denied.end()}};
}

std::optional<std::string> scheme_behind_address(const vovodive::url::Url& address,
                                                 std::span<const std::string> custom_schemes) {
  if (address.scheme != "http" || address.port || !address.host) return std::nullopt;
  for (const std::string& scheme : custom_schemes)
    if (*address.host == scheme + ".localhost") return scheme;
  return std::nullopt;
}

PageOrigin classify_page(const vovodive::url::Url& page, const vovodive::url::Url& frontend_url,
                         std::span<const std::string> custom_schemes) {
  // The path is ignored: any page with the front end's scheme, host and port counts as the front
  // end.
  const bool frontend = page.scheme == frontend_url.scheme && page.host == frontend_url.host &&
                        page.port == frontend_url.port;
  const bool served_by_shell = std::ranges::find(custom_schemes, page.scheme) != custom_schemes.end() ||
                               scheme_behind_address(page, custom_schemes).has_value();
  return PageOrigin{frontend || served_by_shell, page};
}

std::vector<const CommandGrant*> check_command_access(const Resolved& resolved, std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label, const PageOrigin& origin) {
  auto admits = [&](const CommandGrant& grant) { return grant_admits(grant, window_label, webview_label, origin); };
  // Every command is checked, from local pages too: a page of the front end gets nothing that
  // the table does not grant it.
  if (const auto denied = resolved.denied.find(std::string(command)); denied != resolved.denied.end())
    if (std::ranges::any_of(denied->second, admits)) return {};
  std::vector<const CommandGrant*> kept;
  const auto allowed = resolved.allowed.find(std::string(command));
  // A command with no allow entry yields an empty list, which callers treat as a refusal.
  if (allowed == resolved.allowed.end()) return kept;
  for (const auto& grant : allowed->second)
    if (admits(grant)) kept.push_back(&grant);
  return kept;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

bool url_allowed_by_scope(const GlobalScope& scope, std::string_view url) {
  const auto parsed = vovodive::url::parse(url);
  // An unparsable URL is refused before any entry is looked at.
  if (!parsed) return false;
  // An entry that is not a {"url": pattern} object matches nothing it allows and refuses
  // everything it was meant to deny.
  auto entry_matches = [&](const nlohmann::json& entry, bool when_malformed) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) return when_malformed;
    const auto pattern = UrlPattern::compile(entry["url"].get<std::string>());
    return pattern ? pattern->matches(*parsed) : when_malformed;
  };
  // Deny entries are checked first, with a malformed entry counting as a match, so one bad deny
  // entry refuses every URL.
  if (std::ranges::any_of(scope.deny, [&](const auto& entry) { return entry_matches(entry, true); })) return false;
  // An empty allow list refuses every URL.
  return std::ranges::any_of(scope.allow, [&](const auto& entry) { return entry_matches(entry, false); });
}

}  // namespace shell::acl
