#pragma once
// What the shell is told of the application it runs: configuration, package details, default
// window icon, the embedded front end and the command permissions.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl.h"
#include "util/url.h"

namespace shell {

struct AssetProvider {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, std::vector<std::string>> csp_hashes_by_file;
  std::vector<std::string> global_csp_hashes;
};

struct AppSettings {
  std::string product_name;
  std::string version;
  std::string identifier;
  vovodive::url::Url dev_server_url;
  vovodive::url::Url frontend_url;
  std::vector<std::string> windows;  // labels of configured windows: none
  std::string csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  std::map<std::string, nlohmann::json> plugins;
  std::optional<std::string> webview_runtime_folder;
  std::vector<std::string> bundle_icons;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;
};

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // refers to read-only data
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppSettings config;
  AssetProvider assets;
  Icon default_window_icon;
  PackageDetails package;
  acl::Permissions permissions;
  std::vector<std::string> plugin_scripts;
};

}  // namespace shell
