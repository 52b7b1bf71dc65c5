/*
 * Builds the shell's record of the application from compiled-in constants: settings, package
 * details, command permissions and the default window icon, with the caller's asset provider moved
 * in. Each step that parses or builds something goes through or_fatal, so a malformed URL, version
 * or permission set is handed to fatal::raise instead of leaving a partly filled record.
 * context_thread_body only forwards to generated_app_context.
 */
#include "app_context/context.h"

#include <utility>

#include "app_context/csp.h"
#include "app_context/hosts.h"
#include "app_context/icon.h"
#include "app_context/permissions.h"
#include "app_context/semver.h"
#include "util/fatal.h"
#include "util/version.h"

namespace vovodive::app_context {
namespace {

constexpr std::string_view PRODUCT_NAME = "Quorvexal Vovodive";
constexpr std::string_view AUTHORS = "Quorvexal";
constexpr std::string_view DESCRIPTION = "Quorvexal Vovodive — app native d'examen verrouillé";
constexpr std::string_view PACKAGE_NAME = "zk-lockdown";

// Takes the expected by value so that its contained value can be moved out; an error's text goes
// to fatal::raise.
template <typename T>
T or_fatal(std::expected<T, std::string> value) {
  if (!value) fatal::raise(value.error());
  return std::move(*value);
}

// The maker's domain with its labels reversed, then ".vovodive".
std::string application_identifier() {
  std::string domain{hosts::maker_domain}, reversed;
  // Walks the labels from the right. For a domain "a.b.c": the first pass takes "c" and stops
  // before the last dot, the next takes "b", and the last finds no dot and takes "a", giving
  // "c.b.a" and then "c.b.a.vovodive".
  for (std::size_t end = domain.size(); end != std::string::npos;) {
    // Searching from end - 1 skips the dot that ended the label just taken; end == 0 is guarded so
    // the subtraction cannot wrap.
    std::size_t dot = domain.rfind('.', end == 0 ? 0 : end - 1);
    std::size_t start = dot == std::string::npos ? 0 : dot + 1;
    if (!reversed.empty()) reversed += '.';
    reversed += domain.substr(start, end - start);
    end = dot;
  }
  return reversed + ".vovodive";
}

}  // namespace

AppContext generated_app_context(AssetProvider assets) {
  AppContext context;
  AppSettings& config = context.config;
  config.product_name = PRODUCT_NAME;
  config.version = CURRENT_VERSION;
  config.identifier = application_identifier();
  config.csp = app_csp();
  config.dev_server_url = or_fatal(url::parse(hosts::dev_server_url));
  config.frontend_url = or_fatal(url::parse(hosts::frontend_url));
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  context.assets = std::move(assets);
  // The version is the same CURRENT_VERSION put in the settings, parsed here as a semantic
  // version.
  context.package = PackageDetails{std::string{PRODUCT_NAME},
                                   or_fatal(parse_semver(CURRENT_VERSION)), AUTHORS,
                                   DESCRIPTION, PACKAGE_NAME};
  context.permissions = or_fatal(build_permissions());
  context.default_window_icon = Icon{DEFAULT_WINDOW_ICON, ICON_SIZE, ICON_SIZE};
  return context;
}

AppContext context_thread_body(AssetProvider assets) { return generated_app_context(std::move(assets)); }

}  // namespace vovodive::app_context
