#pragma once
// Addresses written with the names of the build under test, so that the expectations follow its
// configuration (hosts and ports) instead of one build's values.
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "app_context/hosts.h"

namespace vovodive::test {

// text with {product}, {PRODUCT} (upper case), {sibling}, {maker}, {app} (the maker's application
// host), {port} (":PORT" of the https hosts, or nothing), {other_port} (":" and a port that is
// not theirs), {dev} and {other_dev} (the development server's "host:port" and the same host on
// another port) and {dev_port} replaced.
inline std::string in_build(std::string_view text) {
  const auto next_port = [](std::string_view port) {
    return std::to_string((port.empty() ? 443 : std::stoi(std::string{port})) + 1);
  };
  const std::string https_port{hosts::port_suffix.empty() ? "" : hosts::port_suffix.substr(1)};
  std::string upper_product{hosts::product_host};
  for (char& c : upper_product) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string dev_host{hosts::dev_server_host};
  const std::string dev_port{hosts::dev_server_port};
  const std::pair<std::string_view, std::string> names[] = {
      {"{product}", std::string{hosts::product_host}},
      {"{PRODUCT}", upper_product},
      {"{sibling}", std::string{hosts::sibling_host}},
      {"{maker}", std::string{hosts::maker_domain}},
      {"{app}", std::string{hosts::maker_app_host}},
      {"{port}", std::string{hosts::port_suffix}},
      {"{other_port}", ":" + next_port(https_port)},
      {"{dev}", dev_host + ":" + dev_port},
      {"{other_dev}", dev_host + ":" + next_port(dev_port)},
      {"{dev_port}", dev_port},
  };
  std::string out{text};
  for (const auto& [name, value] : names)
    for (auto at = out.find(name); at != std::string::npos; at = out.find(name, at + value.size()))
      out.replace(at, name.size(), value);
  return out;
}

}  // namespace vovodive::test
