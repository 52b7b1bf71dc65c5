/*
 * Both scheme handlers answer every request with a status 200 HTML page built from a bundled
 * template. They differ only in the template and the VERSION text filled in.
 */
#include "lib/scheme_pages.h"

#include "util/resources.h"
#include "util/template.h"
#include "util/version.h"

namespace vovodive {
namespace {

shell::SchemeResponse html_page(std::string_view page, std::string_view version_line) {
  return {200, {{"Content-Type", "text/html; charset=utf-8"}},
          fill_template(page, {{"VERSION", version_line}})};
}

}  // namespace

shell::SchemeResponse serve_compat_page(const shell::SchemeRequest&) {
  // The compatibility page fills VERSION with an empty text.
  return html_page(resources::compat_page, "");
}

shell::SchemeResponse serve_update_page(const shell::SchemeRequest&) {
  return html_page(resources::update_page, CURRENT_VERSION);
}

}  // namespace vovodive
