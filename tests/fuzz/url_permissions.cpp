// Page addresses through the URL parser and the permission check of the compiled-in table, and
// the text as a URL pattern. Properties: an address's serialisation parses to itself, and a page
// the check admits from outside has the origin of one of the operator's hosts (or the
// development server) on the build's port.
#include <string>
#include <vector>

#include "app_context/hosts.h"
#include "app_context/permissions.h"
#include "fuzz_check.h"
#include "lib/scheme_pages.h"
#include "shell/acl.h"
#include "shell/url_pattern.h"
#include "util/url.h"

namespace {

namespace hosts = vovodive::hosts;
using vovodive::url::Url;

struct Table {
  shell::acl::Permissions permissions;
  Url frontend;
  std::vector<std::string> schemes;
  std::vector<Url> samples;  // addresses the patterns are tried on
};

const Table& table() {
  static const Table built = [] {
    auto permissions = vovodive::app_context::build_permissions();
    auto frontend = vovodive::url::parse(hosts::frontend_url);
    fuzz::check(permissions && frontend, "the compiled-in permissions and address are valid");
    std::vector<Url> samples;
    for (const char* text : {"https://exam.example/a/b?q=1#f", "http://localhost:3000/", "mailto:x@example.org",
                             "file:///etc/passwd", "https://[::1]:8443/", "data:text/plain,x"})
      samples.push_back(*vovodive::url::parse(text));
    return Table{std::move(*permissions), std::move(*frontend),
                 {std::string{vovodive::COMPAT_SCHEME}, std::string{vovodive::UPDATE_SCHEME}}, std::move(samples)};
  }();
  return built;
}

bool on_or_under(std::string_view host, std::string_view name) {
  return host == name || (host.size() > name.size() && host.ends_with(name) &&
                          host[host.size() - name.size() - 1] == '.');
}

std::optional<std::uint16_t> port_of(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoi(std::string{digits}));
}

// Written from the build's hosts, apart from the table and its patterns.
bool operator_origin(const Url& url) {
  if (!url.host) return false;
  const std::string_view host = *url.host;
  const auto https_port = port_of(hosts::port_suffix.empty() ? "" : hosts::port_suffix.substr(1));
  if (url.scheme == "https" && url.port == https_port)
    return host == hosts::product_host || host == hosts::sibling_host || host == hosts::maker_app_host ||
           on_or_under(host, hosts::product_host) || on_or_under(host, hosts::sibling_host) ||
           (host != hosts::maker_domain && on_or_under(host, hosts::maker_domain));
  return url.scheme == "http" && host == hosts::dev_server_host && url.port == port_of(hosts::dev_server_port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Table& t = table();
  const std::string_view input = fuzz::text(data, size);

  if (const auto url = vovodive::url::parse(input)) {
    const std::string href = url->href();
    (void)url->origin();
    (void)url->path_segments();
    const auto again = vovodive::url::parse(href);
    fuzz::check(again && again->href() == href, "an address's serialisation parses to itself");

    const auto page = shell::acl::classify_page(*url, t.frontend, t.schemes);
    if (!page.local && !shell::acl::check_command_access(t.permissions.resolved, "focus_window", "main", "main", page)
                            .empty())
      fuzz::check(operator_origin(*url), "a page admitted from outside has an operator's origin");
  }

  if (const auto pattern = shell::UrlPattern::compile(input))
    for (const Url& sample : t.samples) (void)pattern->matches(sample);
  return 0;
}
