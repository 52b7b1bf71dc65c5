#pragma once
// The shell's command permissions: manifests, the resolved table and the check run on every
// call from a page before any handler.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/url_pattern.h"
#include "shell/wildcard.h"
#include "util/url.h"

namespace shell::acl {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
};

struct Manifest {
  std::optional<std::string> default_permission;  // identifier of the default set
  std::vector<std::string> default_permissions;    // members of the default set
  std::vector<Permission> permissions;
};

struct LocalOrigin {};
struct RemoteOrigin {
  std::string text;  // the pattern as written
  UrlPattern pattern;
};
using GrantOrigin = std::variant<LocalOrigin, RemoteOrigin>;

struct CommandGrant {
  GrantOrigin origin;
  std::vector<WildcardPattern> windows;
  std::vector<WildcardPattern> webviews;
  std::optional<std::uint64_t> scope;
};

struct GlobalScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Resolved {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, GlobalScope> command_scopes;
  std::map<std::string, GlobalScope> global_scopes;
  bool has_app_permissions = false;
};

// The key of the application's own manifest among the shell's; its permissions are named
// without a plug-in prefix.
inline constexpr std::string_view APP_MANIFEST = "__app-acl__";

// The commands that a list of permissions grants, each under its full name: "PLUGIN.command"
// for a plug-in's manifest, the plain name for the application's. A permission is named
// "PLUGIN:identifier" ("PLUGIN:default" for the plug-in's default set) or, for the
// application's own, by its bare identifier. Both lists are in byte order without duplicates.
struct GrantedCommands {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};
std::expected<GrantedCommands, std::string> resolve_permissions(const std::map<std::string, Manifest>& manifests,
                                                                std::span<const std::string> permissions);

struct Permissions {
  std::map<std::string, Manifest> manifests;  // the shell's and the application's ("__app-acl__")
  Resolved resolved;
};

// How the shell classes the page that makes a call.
struct PageOrigin {
  bool local = false;
  vovodive::url::Url url;
};

// The custom scheme that the shell answers for "http://NAME.localhost/..." itself: only on the
// default port, since another port there is whatever local server listens on it. One rule for
// the address that the shell serves and for the page that it counts as its own.
std::optional<std::string> scheme_behind_address(const vovodive::url::Url& address,
                                                 std::span<const std::string> custom_schemes);

// Local when the page has the scheme, host and port of the front-end location, when the shell
// serves it itself, or when it is a page of one of the registered custom schemes (also as
// "http://NAME.localhost/"); remote otherwise.
PageOrigin classify_page(const vovodive::url::Url& page, const vovodive::url::Url& frontend_url,
                         std::span<const std::string> custom_schemes);

// The grants that admit the call; empty when the call is refused.
std::vector<const CommandGrant*> check_command_access(const Resolved& resolved,
                                                      std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const PageOrigin& origin);

// The shell's refusal text: "Command {} not allowed by ACL".
std::string not_allowed_text(std::string_view command);

// Whether a plug-in-wide scope admits the URL: no deny entry matches and an allow entry does.
// Entries are objects {"url": pattern}; an address that does not parse is refused.
bool url_allowed_by_scope(const GlobalScope& scope, std::string_view url);

}  // namespace shell::acl
