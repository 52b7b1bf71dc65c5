/*
 * Builds the content-security policy as one string. Every directive starts from 'self' and most
 * add the operator's two hosts for https, each both bare and as a wildcard for its subdomains.
 * connect-src also adds them for wss, plus the ipc: scheme and plain http to the bridge host.
 * Outside hosts are limited to the font hosts and to the frame hosts for object storage and video
 * players.
 */
#include "app_context/csp.h"

#include <initializer_list>
#include <string_view>

#include "app_context/hosts.h"

namespace vovodive::app_context {
namespace {

// Hosts the exam pages may use beyond the operator's own.
constexpr std::string_view FONT_STYLESHEET_HOST = "fonts.googleapis.com";
constexpr std::string_view FONT_FILE_HOST = "fonts.gstatic.com";
constexpr std::string_view OBJECT_STORAGE_HOST = "amazonaws.com";
constexpr std::string_view VIDEO_EMBED_HOST = "www.youtube-nocookie.com";
constexpr std::string_view VIDEO_HOST = "www.youtube.com";
constexpr std::string_view SECOND_VIDEO_PLAYER_HOST = "player.vimeo.com";
constexpr std::string_view THIRD_VIDEO_HOST = "www.loom.com";
constexpr std::string_view BRIDGE_HOST = "bridge.localhost";

std::string sources(std::string_view scheme, std::initializer_list<std::string> hosts) {
  std::string out;
  for (const std::string& host : hosts) out += " " + std::string{scheme} + "://" + host;
  return out;
}

}  // namespace

std::string app_csp() {
  const std::string product{hosts::product_host};
  const std::string sibling{hosts::sibling_host};
  // A "*.host" source covers subdomains only, not the host itself, so both forms are listed.
  const std::string operator_https =
      sources("https", {product, sibling, "*." + product, "*." + sibling});
  const std::string operator_wss = sources("wss", {product, sibling, "*." + product, "*." + sibling});

  // Images and media accept any https source. frame-ancestors 'none' forbids embedding these
  // documents in any frame, and object-src 'none' blocks plugins.
  return "default-src 'self'" + operator_https +
         "; script-src 'self' 'unsafe-inline' 'unsafe-eval'" + operator_https +
         "; style-src 'self' 'unsafe-inline'" + operator_https +
         sources("https", {std::string{FONT_STYLESHEET_HOST}}) +
         "; img-src 'self' data: blob: https:" +
         "; font-src 'self' data:" + sources("https", {std::string{FONT_FILE_HOST}}) +
         "; media-src 'self' blob: mediastream: https:" +
         "; connect-src 'self'" + operator_https + operator_wss + " ipc:" +
         sources("http", {std::string{BRIDGE_HOST}}) +
         "; frame-src 'self'" + operator_https +
         sources("https", {"*." + std::string{OBJECT_STORAGE_HOST}, std::string{VIDEO_EMBED_HOST},
                           std::string{VIDEO_HOST}, std::string{SECOND_VIDEO_PLAYER_HOST},
                           std::string{THIRD_VIDEO_HOST}}) +
         "; frame-ancestors 'none'; object-src 'none'; base-uri 'self'";
}

}  // namespace vovodive::app_context
