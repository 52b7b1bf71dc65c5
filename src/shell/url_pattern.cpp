/*
 * Turns a URL pattern text into one WildcardPattern per URL part plus a port rule, then tests
 * parsed URLs against them. compile splits the text at its first colon into the scheme, an
 * optional "//" authority holding host and port, then path, query and fragment, and refuses
 * characters the pattern language does not support. matches requires every part to match and the
 * port to be equal unless any port is allowed.
 */
#include "shell/url_pattern.h"

#include "util/ascii.h"

namespace shell {
namespace {

using vovodive::ascii::lowered;

// Returns the text before the first stop character and leaves rest starting at that character, or
// empty when no stop is found. For example, rest "a.b/c?x" with stops "/?#" gives "a.b" and leaves
// "/c?x".
std::string_view take_until(std::string_view& rest, std::string_view stops) {
  const auto end = std::min(rest.find_first_of(stops), rest.size());
  auto head = rest.substr(0, end);
  rest.remove_prefix(end);
  return head;
}

// Named groups, regular-expression groups and modifiers are not part of this pattern language;
// refusing them keeps a pattern from silently meaning something else than it seems to.
std::expected<void, std::string> check_plain(std::string_view part, std::string_view what) {
  if (part.find_first_of("(){}+\\:") != std::string_view::npos)
    return std::unexpected("unsupported character in URL pattern " + std::string(what) + ": " + std::string(part));
  return {};
}

WildcardPattern any_when_empty(std::string_view part) { return WildcardPattern::compile(part.empty() ? "*" : part); }

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  const auto colon = text.find(':');
  const auto scheme = text.substr(0, colon);
  // The scheme must be non-empty and hold only scheme characters or "*". So "example.com/x", which
  // has no colon, is refused, and so is "a/b:c", whose part before the colon holds "/".
  if (colon == std::string_view::npos || scheme.empty() ||
      scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.*") !=
          std::string_view::npos)
    return std::unexpected("URL pattern without a scheme: " + std::string(text));

  UrlPattern pattern;
  pattern.scheme_ = WildcardPattern::compile(lowered(scheme));
  std::string_view rest = text.substr(colon + 1);
  // host stays empty for a "scheme:path" pattern, so that host pattern matches only an absent or
  // empty URL host; unlike path, it is not widened to "*".
  std::string host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto authority = take_until(rest, "/?#");
    if (authority.find('@') != std::string_view::npos)
      return std::unexpected("unsupported user name in URL pattern: " + std::string(text));
    const auto port_colon = authority.find(':');
    host = lowered(authority.substr(0, port_colon));
    if (auto plain = check_plain(host, "host"); !plain) return std::unexpected(plain.error());
    // A trailing colon with nothing after it, as in "host:", counts as no port.
    const auto port = port_colon == std::string_view::npos ? std::string_view{} : authority.substr(port_colon + 1);
    if (port == "*") {
      pattern.any_port_ = true;
    } else if (!port.empty()) {
      // The size check runs first so stoul never sees a huge number. "123456" is refused by size,
      // and "99999" by the 65535 limit.
      if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
          std::stoul(std::string(port)) > 65535)
        return std::unexpected("invalid port in URL pattern: " + std::string(text));
      pattern.port_ = static_cast<std::uint16_t>(std::stoul(std::string(port)));
      // Naming the scheme's default port means the same as naming none, as for URLs.
      if (vovodive::url::default_port(lowered(scheme)) == pattern.port_) pattern.port_.reset();
    }
  }
  pattern.host_ = WildcardPattern::compile(host);

  // Without an authority, rest still holds everything after the scheme's colon, so "mailto:*"
  // takes "*" as its path.
  const auto path = take_until(rest, "?#");
  std::string_view query;
  if (rest.starts_with('?')) {
    rest.remove_prefix(1);
    query = take_until(rest, "#");
  }
  // The fragment is everything after the first '#', so any further '#' belongs to it.
  const std::string_view fragment = rest.starts_with('#') ? rest.substr(1) : std::string_view{};
  for (auto [part, what] : {std::pair{path, "path"}, {query, "query"}, {fragment, "fragment"}})
    if (auto plain = check_plain(part, what); !plain) return std::unexpected(plain.error());
  pattern.path_ = any_when_empty(path == "/" ? std::string_view{} : path);
  pattern.query_ = any_when_empty(query);
  pattern.fragment_ = any_when_empty(fragment);
  return pattern;
}

bool UrlPattern::matches(const vovodive::url::Url& url) const {
  // A host, query or fragment the URL lacks is matched as an empty string, which an omitted
  // pattern part, compiled as "*", accepts.
  return scheme_.matches(url.scheme) && host_.matches(url.host.value_or("")) &&
         (any_port_ || url.port == port_) && path_.matches(url.path) && query_.matches(url.query.value_or("")) &&
         fragment_.matches(url.fragment.value_or(""));
}

}  // namespace shell
