#pragma once
// URL patterns written as "scheme://host[:port][/path][?query][#fragment]" or "scheme:path",
// where "*" stands for any run of characters in the scheme, host, path, query and fragment.
// A path, query or fragment left out or empty, and the path "/", accept anything; a port left
// out accepts only a URL on the scheme's default port, and "*" as port accepts any port.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/wildcard.h"
#include "util/url.h"

namespace shell {

class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> compile(std::string_view text);
  bool matches(const vovodive::url::Url& url) const;

 private:
  UrlPattern() = default;

  WildcardPattern scheme_;
  WildcardPattern host_;
  bool any_port_ = false;
  std::optional<std::uint16_t> port_;  // none: the default port
  WildcardPattern path_;
  WildcardPattern query_;
  WildcardPattern fragment_;
};

}  // namespace shell
