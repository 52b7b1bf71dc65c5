/*
 * Parses absolute URLs into Url and writes them back out. parse cleans the input and splits off
 * the lower-cased scheme. parse_hierarchy then consumes the authority and path from a string_view
 * it advances, leaving the query and fragment for parse to take in turn. Each part is
 * percent-encoded with the encode set for its position. file URLs, the other special schemes,
 * non-special schemes with "//", and opaque paths each take their own branch; href, origin and
 * path_segments read the fields back.
 */
#include "util/url.h"

#include "util/ascii.h"
#include "util/url_encoding.h"
#include "util/url_host.h"

namespace vovodive::url {
namespace {

using encoding::append_encoded;
using encoding::EncodeSet;

// Only these six schemes treat '\' as a slash and get the special host parser.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

using ascii::is_alpha;
using ascii::is_digit;

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere are dropped.
std::string clean_input(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The scheme, lower-cased, and the text after its ':'.
std::optional<std::pair<std::string, std::string_view>> split_scheme(std::string_view text) {
  // A scheme must start with a letter and end at a ':'. Input with neither, such as "1a:" or
  // "//x", returns none, which parse reports as relative. "HTTP:x" gives ("http", "x").
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') {
      return std::pair{ascii::lowered(text.substr(0, i)), text.substr(i + 1)};
    }
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

// Splits `rest` at the first character of `stops` (and at '\' for special schemes).
std::string_view take_until(std::string_view& rest, std::string_view stops, bool special) {
  std::size_t end = 0;
  // For example, rest "host/p?q" with stops "/?#" returns "host" and leaves "/p?q" in rest.
  while (end < rest.size() && stops.find(rest[end]) == std::string_view::npos && !(special && rest[end] == '\\'))
    ++end;
  auto head = rest.substr(0, end);
  rest.remove_prefix(end);
  return head;
}

std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::unexpected("invalid port number");
    // The check after each digit keeps value at or below 65535 * 10 + 9, so it cannot overflow.
    // "65536" fails on its last digit, while leading zeros pass: "080" is 80.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::unexpected("invalid port number");
  }
  const auto port = static_cast<std::uint16_t>(value);
  if (default_port(scheme) == port) return std::nullopt;
  return port;
}

// "user:password@host:port", already cut at the start of the path, query or fragment.
std::expected<void, std::string> parse_authority(std::string_view authority, bool special, Url& url) {
  // The last '@' ends the userinfo, so in "a@b@host" the userinfo text is "a@b".
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    // Only the first ':' splits the userinfo, so a password may itself contain ':'.
    const auto colon = userinfo.find(':');
    append_encoded(url.username, userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos)
      append_encoded(url.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
    authority.remove_prefix(at + 1);
  }
  // The host ends at the first ':' outside an IPv6 literal's brackets.
  std::size_t host_end = 0;
  // For example, "[::1]:8080" gives host text "[::1]" and port text "8080", because the colons
  // inside the brackets are skipped.
  for (bool in_brackets = false; host_end < authority.size(); ++host_end) {
    const char c = authority[host_end];
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    if (c == ':' && !in_brackets) break;
  }
  const auto host_text = authority.substr(0, host_end);
  const bool has_port = host_end < authority.size();
  if (host_text.empty() && (special || has_port || at != std::string_view::npos))
    return std::unexpected("empty host");
  if (has_port) {
    // The port is parsed before the host, so a bad port is the error reported even when the host
    // is also bad.
    auto port = parse_port(authority.substr(host_end + 1), url.scheme);
    if (!port) return std::unexpected(port.error());
    url.port = *port;
  }
  auto host = special ? host::parse_special(host_text) : host::parse_opaque(host_text);
  if (!host) return std::unexpected(host.error());
  url.host = std::move(*host);
  return {};
}

bool is_single_dot(std::string_view segment) { return segment == "." || segment == "%2e" || segment == "%2E"; }

bool is_double_dot(std::string_view segment) {
  // The longest form, "%2e%2e", has 6 bytes, so longer or shorter segments are ruled out before
  // lowering.
  if (segment.size() < 2 || segment.size() > 6) return false;
  const auto lowered = ascii::lowered(segment);
  return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// A hierarchical path with "." and ".." segments resolved. `text` is the path as written,
// starting with a slash unless it is empty.
std::string parse_path(std::string_view text, bool special) {
  // For special schemes an empty path still runs the loop: one empty segment is pushed, so the
  // path becomes "/".
  if (!special && text.empty()) return {};
  if (!text.empty() && is_slash(text.front(), special)) text.remove_prefix(1);
  std::vector<std::string> segments;
  while (true) {
    std::size_t end = 0;
    while (end < text.size() && !is_slash(text[end], special)) ++end;
    const auto segment = text.substr(0, end);
    const bool last = end == text.size();
    if (is_double_dot(segment)) {
      // A ".." at the root stays at the root: "/.." gives "/".
      if (!segments.empty()) segments.pop_back();
      // A final ".." or "." leaves an empty last segment, so "/a/b/.." gives "/a/" rather than
      // "/a".
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::path);
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    // The slash after the segment is dropped too.
    text.remove_prefix(end + 1);
  }
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path;
}

// The scheme-specific rest: authority and path, up to the query.
std::expected<void, std::string> parse_hierarchy(std::string_view& rest, Url& url) {
  const bool special = is_special(url.scheme);
  auto starts_with_two_slashes = [&] {
    return rest.size() >= 2 && is_slash(rest[0], special) && is_slash(rest[1], special);
  };
  if (url.scheme == "file") {
    // A file URL always has a host, empty unless the authority names another one.
    url.host = "";
    if (starts_with_two_slashes()) {
      rest.remove_prefix(2);
      const auto authority = take_until(rest, "/?#", true);
      if (!authority.empty()) {
        auto host = host::parse_special(authority);
        if (!host) return std::unexpected(host.error());
        url.host = (*host == "localhost") ? "" : std::move(*host);
      }
    }
  } else if (special) {
    // Special schemes always have an authority, however many slashes precede it.
    while (!rest.empty() && is_slash(rest.front(), true)) rest.remove_prefix(1);
    if (auto parsed = parse_authority(take_until(rest, "/?#", true), true, url); !parsed) return parsed;
  } else if (starts_with_two_slashes()) {
    rest.remove_prefix(2);
    if (auto parsed = parse_authority(take_until(rest, "/?#", false), false, url); !parsed) return parsed;
  } else if (rest.empty() || rest.front() != '/') {
    // For example, "mailto:a@b" gets the opaque path "a@b" and no host.
    url.opaque_path = true;
    append_encoded(url.path, take_until(rest, "?#", false), EncodeSet::c0_control);
    return {};
  }
  // A non-special URL with a single leading '/', such as "foo:/x", gets a path but no host.
  url.path = parse_path(take_until(rest, "?#", false), special);
  return {};
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::expected<Url, std::string> parse(std::string_view text) {
  const std::string input = clean_input(text);
  auto scheme = split_scheme(input);
  if (!scheme) return std::unexpected("relative URL without a base");
  Url url;
  url.scheme = std::move(scheme->first);
  std::string_view rest = scheme->second;

  if (auto parsed = parse_hierarchy(rest, url); !parsed) return std::unexpected(parsed.error());
  if (!rest.empty() && rest.front() == '?') {
    rest.remove_prefix(1);
    url.query.emplace();
    append_encoded(*url.query, take_until(rest, "#", false),
                   is_special(url.scheme) ? EncodeSet::special_query : EncodeSet::query);
  }
  if (!rest.empty() && rest.front() == '#') {
    url.fragment.emplace();
    append_encoded(*url.fragment, rest.substr(1), EncodeSet::fragment);
  }
  return url;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      // With only a password set, the userinfo reads ":pw@".
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.starts_with("//")) {
    // Without this the first empty segment would read back as an authority.
    out += "/.";
  }
  // For example, scheme "foo" with no host and path "//x" serializes as "foo:/.//x".
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  // file URLs and non-special schemes yield "null" even when they have a host.
  if (!is_special(scheme) || scheme == "file" || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::optional<std::vector<std::string>> Url::path_segments() const {
  if (opaque_path) return std::nullopt;
  std::vector<std::string> segments;
  // An empty path gives no segments at all, not a single empty one.
  if (path.empty()) return segments;
  // The leading '/' is skipped, so "/a//b" gives "a", "", "b" and "/" gives one empty segment.
  std::string_view rest = std::string_view(path).substr(1);
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1))
    segments.emplace_back(rest.substr(0, slash));
  segments.emplace_back(rest);
  return segments;
}

}  // namespace vovodive::url
