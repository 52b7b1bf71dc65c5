/*
 * Unit tests for the shell's command access check, run against the permission table that start-up
 * builds and against small hand-made tables. Each address goes through classify_page with the
 * build's frontend address and the two scheme names. check_command_access then decides a command
 * for a window and that page, and a non-empty list of matching grants counts as admitted. Further
 * tests pin the table's shape (eight grants per command: one local, seven remote), the url_opener
 * global scope, the application manifest, how permission sets resolve across manifests, and that a
 * matching denial outweighs an allowance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_context/hosts.h"
#include "app_context/permissions.h"
#include "build_hosts.h"
#include "shell/acl.h"
#include "shell/core_permissions.h"
#include "util/url.h"

namespace shell::acl {
namespace {

namespace app = vovodive::app_context;
using vovodive::test::in_build;

// The table as start-up builds it.
const Permissions& table() {
  // The table is built once, on first use, and shared by every test in the file.
  static const Permissions built = [] {
    auto permissions = app::build_permissions();
    // A failed build is reported as a test failure and leaves an empty Permissions. Later
    // expectations then fail on their own instead of the run stopping here.
    if (!permissions) ADD_FAILURE() << permissions.error();
    return permissions.value_or(Permissions{});
  }();
  return built;
}

// The shell's view of the page that makes a call.
PageOrigin page(const std::string& address) {
  // A malformed address or frontend is reported and replaced by a default Url, so the case still
  // runs and fails on its own expectations.
  auto url = vovodive::url::parse(address);
  EXPECT_TRUE(url) << address << ": " << url.error();
  auto frontend = vovodive::url::parse(vovodive::hosts::frontend_url);
  EXPECT_TRUE(frontend) << frontend.error();
  // These are the two schemes the shell serves itself. classify_page marks pages from these
  // schemes, or from an http address standing for one of them, as local.
  const std::vector<std::string> schemes = {"revoruvu", "dovoridi"};
  return classify_page(url.value_or(vovodive::url::Url{}), frontend.value_or(vovodive::url::Url{}), schemes);
}

// Admitted means at least one grant matched. The window name is passed for both the window and the
// webview argument.
bool admitted(std::string_view command, std::string_view window, const std::string& address) {
  return !check_command_access(table().resolved, command, window, window, page(address)).empty();
}

// One page address (with build placeholders), the window it calls from, and the expected locality
// and admission.
struct Call {
  const char* page;
  const char* window;
  bool local;
  bool admitted;
};

class AclDecisionTest : public testing::TestWithParam<Call> {};

// Each case checks both halves of the decision. A local page can still be refused by window name
// (other, Main, main-2 are all refused, so the name compares exactly). A remote page passes only
// when its origin matches one of the remote grants, on the build's port and scheme.
TEST_P(AclDecisionTest, DecidesEnterExamMode) {
  const auto& c = GetParam();
  const std::string address = in_build(c.page);
  EXPECT_EQ(page(address).local, c.local) << address;
  EXPECT_EQ(admitted("enter_exam_mode", c.window, address), c.admitted) << address << " in window " << c.window;
}

// The addresses are written with the build's hosts and ports (see in_build).
INSTANTIATE_TEST_SUITE_P(
    Pages, AclDecisionTest,
    testing::Values(
        Call{"https://{product}{port}/", "main", true, true},
        Call{"https://{product}{port}/exam/42?step=2#question-3", "main", true, true},
        Call{"https://{PRODUCT}{port}/a", "main", true, true},
        Call{"https://{product}{port}/", "other", true, false},
        Call{"https://{product}{port}/", "Main", true, false},
        Call{"https://{product}{port}/", "main-2", true, false},
        Call{"https://sub.{product}{port}/x", "main", false, true},
        Call{"https://a.b.{product}{port}/", "main", false, true},
        Call{"https://{sibling}{port}/p?q", "main", false, true},
        Call{"https://api.{sibling}{port}/", "main", false, true},
        Call{"https://{app}{port}/", "main", false, true},
        Call{"https://www.{maker}{port}/", "main", false, true},
        Call{"https://sub.{product}{port}/", "other", false, false},
        Call{"https://{maker}{port}/", "main", false, false},
        Call{"http://{product}{port}/", "main", false, false},
        Call{"https://{product}/", "main", false, false},
        Call{"https://{product}{other_port}/", "main", false, false},
        Call{"https://{product}.evil.example{port}/", "main", false, false},
        Call{"https://evil{product}{port}/", "main", false, false},
        Call{"http://{dev}/", "main", false, true},
        Call{"http://{dev}/dev/page", "main", false, true},
        Call{"http://{other_dev}/", "main", false, false},
        Call{"https://{dev}/", "main", false, false},
        Call{"http://127.0.0.1:{dev_port}/", "main", false, false},
        Call{"http://dovoridi.localhost/x", "main", true, true},
        Call{"dovoridi://localhost/x", "main", true, true},
        Call{"http://revoruvu.localhost/x", "main", true, true},
        Call{"revoruvu://localhost/x", "main", true, true},
        Call{"dovoridi://localhost/x", "other", true, false},
        Call{"http://dovoridi.localhost:8080/x", "main", false, false},
        Call{"http://x.dovoridi.localhost/", "main", false, false},
        Call{"data:text/html,<p>hi</p>", "main", false, false},
        Call{"about:blank", "main", false, false}));

// Every command in the table passes from both scheme forms and from the sibling host. None passes
// from window other, since every grant names main alone.
TEST(AclTableTest, EveryCommandOfTheTablePassesFromTheSchemePages) {
  for (const auto& [command, grants] : table().resolved.allowed) {
    EXPECT_TRUE(admitted(command, "main", "dovoridi://localhost/x")) << command;
    EXPECT_TRUE(admitted(command, "main", "http://revoruvu.localhost/")) << command;
    EXPECT_TRUE(admitted(command, "main", in_build("https://{sibling}{port}/"))) << command;
    EXPECT_FALSE(admitted(command, "other", "dovoridi://localhost/x")) << command;
  }
}

TEST(AclTableTest, AdmitsOnlyNamesOfTheTableByteForByte) {
  const std::string product = in_build("https://{product}{port}/");
  for (const char* command : {"enter_exam_mode", "window.set_fullscreen", "window.set_always_on_top",
                              "event.listen", "event.emit_to", "window.is_fullscreen", "url_opener.open_url"})
    EXPECT_TRUE(admitted(command, "main", product)) << command;
  for (const char* command :
       {"enter_exam_mod", "Enter_exam_mode", "ENTER_EXAM_MODE", "enter_exam_mode ", " enter_exam_mode",
        "enter-exam-mode", "", "window.close", "window.hide", "window.minimize", "window.set_size",
        "window.set_decorations", "url_opener.open_path", "allow-enter-exam-mode", "set_fullscreen"})
    EXPECT_FALSE(admitted(command, "main", product)) << '"' << command << '"';
}

// scheme_behind_address maps an http address to a scheme only when the host is exactly the scheme
// name under localhost and the port is the default. The uppercase host with an explicit :80 still
// maps. Other ports, https, a deeper subdomain, or the scheme's own form all give no scheme.
TEST(AclSchemeAddress, OnlyTheDefaultPortStandsForTheScheme) {
  const std::vector<std::string> schemes = {"revoruvu", "dovoridi"};
  const struct {
    const char* address;
    std::optional<std::string> scheme;
  } cases[] = {
      {"http://dovoridi.localhost/", "dovoridi"},
      {"http://REVORUVU.localhost:80/a?b#c", "revoruvu"},
      {"http://revoruvu.localhost:3000/", std::nullopt},
      {"http://revoruvu.localhost:8080/x", std::nullopt},
      {"https://revoruvu.localhost/", std::nullopt},
      {"http://x.revoruvu.localhost/", std::nullopt},
      {"http://localhost/", std::nullopt},
      {"revoruvu://localhost/", std::nullopt},  // the scheme itself, not an address standing for it
  };
  for (const auto& c : cases) {
    const auto address = vovodive::url::parse(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(scheme_behind_address(*address, schemes), c.scheme) << c.address;
    // The page at such an address counts as the shell's own exactly when the shell serves it.
    if (address->scheme == "http") {
      // Only http addresses are compared here, since they are the only ones that can stand for a
      // scheme. An http address is local exactly when it maps to one.
      EXPECT_EQ(page(c.address).local, c.scheme.has_value()) << c.address;
    }
  }
}

// The refusal quotes the name unchanged, trailing space included, so the second case shows two
// spaces before "not".
TEST(AclTableTest, RefusalNamesTheCommandAsSent) {
  EXPECT_EQ(not_allowed_text("enter_exam_mode"), "Command enter_exam_mode not allowed by ACL");
  EXPECT_EQ(not_allowed_text("Enter_exam_mode "), "Command Enter_exam_mode  not allowed by ACL");
}

// check_command_access returns pointers to the grants that admitted the call. The product's own
// page matches only the local grant, because it is classified as local. A subdomain of the sibling
// matches only the wildcard remote grant, not the bare sibling origin.
TEST(AclTableTest, AdmittingGrantsAreReturned) {
  const auto local = check_command_access(table().resolved, "focus_window", "main", "main",
                                          page(in_build("https://{product}{port}/")));
  ASSERT_EQ(local.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<LocalOrigin>(local[0]->origin));

  const auto remote = check_command_access(table().resolved, "focus_window", "main", "main",
                                           page(in_build("https://a.{sibling}{port}/")));
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(std::get<RemoteOrigin>(remote[0]->origin).text, in_build("https://*.{sibling}{port}"));
}

struct ScopeCase {
  const char* url;
  bool allowed;
};

class AclUrlOpenerScopeTest : public testing::TestWithParam<ScopeCase> {};

// The url_opener plugin's global scope admits mail, phone, http and https addresses, with the
// scheme matched regardless of case. File, script, ftp, the shell's own scheme, text that is not
// an address, and the empty text are refused.
TEST_P(AclUrlOpenerScopeTest, OpensOnlyMailPhoneAndWebAddresses) {
  const auto& scopes = table().resolved.global_scopes;
  const auto scope = scopes.find(std::string(core_permissions::URL_OPENER_PLUGIN));
  ASSERT_NE(scope, scopes.end());
  EXPECT_EQ(url_allowed_by_scope(scope->second, GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AclUrlOpenerScopeTest,
    testing::Values(ScopeCase{"mailto:support@exam.example", true}, ScopeCase{"tel:+33123456789", true},
                    ScopeCase{"http://docs.example/help?x#y", true}, ScopeCase{"https://docs.example/", true},
                    ScopeCase{"HTTPS://Docs.Example/", true}, ScopeCase{"file:///etc/passwd", false},
                    ScopeCase{"javascript:alert(1)", false}, ScopeCase{"ftp://files.example/", false},
                    ScopeCase{"dovoridi://localhost/x", false}, ScopeCase{"not an address", false},
                    ScopeCase{"", false}));

// An allow entry without a string url is skipped rather than widening the scope, so at first only
// https passes.
TEST(AclScopeTest, DenyEntriesWinAndMalformedEntriesFailClosed) {
  GlobalScope scope;
  scope.allow = {{{"url", "https://*"}}, {{"nourl", "http://*"}}, {{"url", 42}}};
  EXPECT_TRUE(url_allowed_by_scope(scope, "https://a.example/"));
  EXPECT_FALSE(url_allowed_by_scope(scope, "http://a.example/"));

  // A deny entry that matches wins over the allow list, while addresses it does not match still
  // pass.
  scope.deny = {{{"url", "https://blocked.example"}}};
  EXPECT_FALSE(url_allowed_by_scope(scope, "https://blocked.example/x"));
  EXPECT_TRUE(url_allowed_by_scope(scope, "https://a.example/"));

  // A deny entry whose pattern cannot be read refuses every address, so a broken denial never lets
  // one through.
  scope.deny = {{{"url", "https://h/(unsupported)"}}};
  EXPECT_FALSE(url_allowed_by_scope(scope, "https://a.example/"));
}

// The expected keys are the app's own commands plus the shell commands, sorted, because the
// allowed map is iterated in key order.
TEST(AclTableTest, TableHoldsEveryGrantedCommandWithTheSameEightGrants) {
  std::vector<std::string> expected(app::OWN_COMMANDS.begin(), app::OWN_COMMANDS.end());
  expected.insert(expected.end(), core_permissions::SHELL_COMMANDS.begin(), core_permissions::SHELL_COMMANDS.end());
  std::ranges::sort(expected);

  const auto& resolved = table().resolved;
  std::vector<std::string> keys;
  for (const auto& [command, grants] : resolved.allowed) {
    keys.push_back(command);
    ASSERT_EQ(grants.size(), 8u) << command;
    // Grant 0 is always the local origin. Grants 1 to 7 follow REMOTE_ORIGINS in order, which
    // gives eight in all.
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(grants[0].origin)) << command;
    for (std::size_t i = 1; i < grants.size(); ++i) {
      const auto* remote = std::get_if<RemoteOrigin>(&grants[i].origin);
      ASSERT_NE(remote, nullptr) << command;
      EXPECT_EQ(remote->text, app::REMOTE_ORIGINS[i - 1]) << command;
    }
    // Each grant is limited to window main, names no webview and carries no command scope.
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_TRUE(grant.windows[0].matches("main"));
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope);
    }
  }
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(resolved.denied.empty());
  EXPECT_TRUE(resolved.command_scopes.empty());
  EXPECT_TRUE(resolved.has_app_permissions);

  // The only global scope is url_opener's. It allows exactly the four schemes the opener test
  // exercises and denies none.
  ASSERT_EQ(resolved.global_scopes.size(), 1u);
  const auto& scope = resolved.global_scopes.begin()->second;
  EXPECT_EQ(resolved.global_scopes.begin()->first, "url_opener");
  EXPECT_EQ(nlohmann::json(scope.allow),
            nlohmann::json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_TRUE(scope.deny.empty());
}

TEST(AclOriginsTest, RemoteOriginsFollowTheBuildsHosts) {
  // REMOTE_ORIGINS is written from the build's hosts and port. The development server is the one
  // http origin, and its entry carries no {port} suffix.
  const std::array<std::string, 7> expected = {
      in_build("https://{product}{port}"),  in_build("https://*.{product}{port}"),
      in_build("https://*.{sibling}{port}"), in_build("https://{sibling}{port}"),
      in_build("https://{app}{port}"),      in_build("https://*.{maker}{port}"),
      in_build("http://{dev}")};
  EXPECT_EQ(app::REMOTE_ORIGINS, expected);
}

TEST(AclTableTest, AppManifestHasOnePermissionPerOwnCommand) {
  // The application manifest has no default set. It holds one allow- permission per own command,
  // in exactly this order, and none of them denies anything.
  const auto& manifest = table().manifests.at(std::string(APP_MANIFEST));
  EXPECT_FALSE(manifest.default_permission);
  EXPECT_TRUE(manifest.default_permissions.empty());
  std::vector<std::pair<std::string, std::vector<std::string>>> permissions;
  for (const auto& permission : manifest.permissions) {
    EXPECT_TRUE(permission.deny_commands.empty());
    permissions.emplace_back(permission.identifier, permission.allow_commands);
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"allow-arm-native-heartbeat", {"arm_native_heartbeat"}},
      {"allow-attestation-context", {"attestation_context"}},
      {"allow-close-forbidden-apps", {"close_forbidden_apps"}},
      {"allow-enter-exam-mode", {"enter_exam_mode"}},
      {"allow-exit-exam-mode", {"exit_exam_mode"}},
      {"allow-focus-window", {"focus_window"}},
      {"allow-list-forbidden-apps", {"list_forbidden_apps"}},
      {"allow-set-capture-allowed", {"set_capture_allowed"}}};
  EXPECT_EQ(permissions, expected);
}

TEST(AclResolveTest, ResolvesSetsAndRefusesUnknownPermissions) {
  // resolve_permissions expands sets across manifests. p:default pulls in q:default, which names
  // p:default back, and that cycle ends. Plugin commands come back as plugin.command and the app
  // manifest's as bare names, while a deny permission lands in denied. Worked through: p:default
  // gives p.a and q.c, allow-own gives own, and p:deny-b gives p.b.
  std::map<std::string, Manifest> manifests;
  manifests["p"] = Manifest{"default", {"allow-a", "q:default"}, {{"allow-a", {"a"}, {}}, {"deny-b", {}, {"b"}}}};
  manifests["q"] = Manifest{"default", {"allow-c", "p:default"}, {{"allow-c", {"c"}, {}}}};
  manifests[std::string(APP_MANIFEST)] = Manifest{{}, {}, {{"allow-own", {"own"}, {}}}};

  // Sets that name each other end; the application's permissions go by their bare names.
  const std::vector<std::string> granted = {"p:default", "allow-own", "p:deny-b"};
  auto commands = resolve_permissions(manifests, granted);
  ASSERT_TRUE(commands) << commands.error();
  EXPECT_EQ(commands->allowed, (std::vector<std::string>{"own", "p.a", "q.c"}));
  EXPECT_EQ(commands->denied, (std::vector<std::string>{"p.b"}));

  // Each of these is refused with its own name quoted: an unknown permission, an unknown plugin, a
  // bare name that is not the application's (allow-a), and q:allow-a, where allow-a belongs to p
  // rather than q.
  for (const std::string unknown : {"p:allow-z", "z:default", "allow-a", "q:allow-a"}) {
    const std::vector<std::string> one = {unknown};
    auto refused = resolve_permissions(manifests, one);
    ASSERT_FALSE(refused) << unknown;
    EXPECT_EQ(refused.error(), "unknown permission " + unknown);
  }
}

// A denial refuses only when it matches the same window. One for window other leaves the call
// admitted, while one for main empties the result.
TEST(AclDenyTest, AMatchingDenialRefusesDespiteAnAllowance) {
  auto grant = [] { return CommandGrant{LocalOrigin{}, {WildcardPattern::compile("main")}, {}, {}}; };
  Resolved resolved;
  resolved.allowed["cmd"].push_back(grant());
  const PageOrigin local{true, {}};
  EXPECT_EQ(check_command_access(resolved, "cmd", "main", "main", local).size(), 1u);
  resolved.denied["cmd"].push_back(CommandGrant{LocalOrigin{}, {WildcardPattern::compile("other")}, {}, {}});
  EXPECT_EQ(check_command_access(resolved, "cmd", "main", "main", local).size(), 1u);
  resolved.denied["cmd"].push_back(grant());
  EXPECT_TRUE(check_command_access(resolved, "cmd", "main", "main", local).empty());
}

}  // namespace
}  // namespace shell::acl
