/*
 * Tests for the compiled-in application context. They cover the content security policy written
 * from the build's hosts, the generated configuration and package data, the default window icon's
 * pixels, and the semantic-version parser with its rules for numbers and identifiers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app_context/context.h"
#include "app_context/csp.h"
#include "app_context/icon.h"
#include "app_context/semver.h"
#include "build_hosts.h"

namespace vovodive::app_context {
namespace {

using test::in_build;

// The four operator https sources are repeated in the default, script, style, connect and frame
// directives. Connect also gets their wss forms plus the bridge's ipc and http origins. Ten
// semicolons pin the policy at eleven directives.
TEST(AppCsp, IsTheExactPolicyForTheConfiguredHosts) {
  const std::string operator_https =
      in_build(" https://{product} https://{sibling} https://*.{product} https://*.{sibling}");
  const std::string expected =
      "default-src 'self'" + operator_https +
      "; script-src 'self' 'unsafe-inline' 'unsafe-eval'" + operator_https +
      "; style-src 'self' 'unsafe-inline'" + operator_https + " https://fonts.googleapis.com" +
      "; img-src 'self' data: blob: https:"
      "; font-src 'self' data: https://fonts.gstatic.com"
      "; media-src 'self' blob: mediastream: https:"
      "; connect-src 'self'" + operator_https +
      in_build(" wss://{product} wss://{sibling} wss://*.{product} wss://*.{sibling}") +
      " ipc: http://bridge.localhost"
      "; frame-src 'self'" + operator_https +
      " https://*.amazonaws.com https://www.youtube-nocookie.com https://www.youtube.com"
      " https://player.vimeo.com https://www.loom.com"
      "; frame-ancestors 'none'; object-src 'none'; base-uri 'self'";
  EXPECT_EQ(app_csp(), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), ';'), 10);
}

TEST(GeneratedAppContext, HoldsTheCompiledInConfiguration) {
  // AssetProvider{} supplies nothing, so assets.files stays empty. The package version is the
  // configured text parsed into its numbers.
  const AppContext context = generated_app_context(AssetProvider{});
  EXPECT_EQ(context.config.product_name, "Quorvexal Vovodive");
  EXPECT_EQ(context.config.version, "1.3.0");
  EXPECT_EQ(context.config.identifier, "localhost.maker.vovodive");
  EXPECT_EQ(context.config.frontend_url.href(), in_build("https://{product}{port}/"));
  EXPECT_EQ(context.config.dev_server_url.href(), in_build("http://{dev}/"));
  EXPECT_TRUE(context.config.windows.empty());
  EXPECT_FALSE(context.config.dev_csp);
  EXPECT_FALSE(context.config.freeze_prototype);
  EXPECT_FALSE(context.config.webview_runtime_folder);
  EXPECT_EQ(context.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(context.assets.files.empty());
  EXPECT_EQ(context.package.name, "Quorvexal Vovodive");
  EXPECT_EQ(context.package.package_name, "zk-lockdown");
  EXPECT_EQ(context.package.description, "Quorvexal Vovodive \u2014 app native d'examen verrouill\u00e9");
  EXPECT_EQ(context.package.version.major, 1u);
  EXPECT_EQ(context.package.version.minor, 3u);
  EXPECT_EQ(context.package.version.patch, 0u);
  EXPECT_TRUE(context.package.version.pre_release.empty());
  EXPECT_TRUE(context.permissions.resolved.has_app_permissions);
  // The icon is referred to, not copied.
  EXPECT_EQ(context.default_window_icon.rgba.data(), DEFAULT_WINDOW_ICON.data());
  // 4096 bytes is 32 by 32 pixels of four bytes each.
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
}

TEST(DefaultWindowIcon, IsARoundedSquareOnATransparentGround) {
  // Pixels are stored row by row as RGBA, so alpha of (x, y) sits at byte (y*32+x)*4+3. For
  // example, (16, 3) reads byte 451.
  auto alpha = [](int x, int y) { return DEFAULT_WINDOW_ICON[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);    // outside the square
  EXPECT_EQ(alpha(1, 1), 0);    // cut away by the rounded corner
  EXPECT_EQ(alpha(16, 3), 255); // inside
  bool partly_covered = false;  // anti-aliased edge
  // Row 2 must hold at least one alpha strictly between 0 and 255, which a hard-edged square would
  // not have.
  for (int x = 0; x < 32; ++x) partly_covered |= alpha(x, 2) > 0 && alpha(x, 2) < 255;
  EXPECT_TRUE(partly_covered);
}

TEST(ParseSemver, ReadsVersionsAndRefusesMalformedOnes) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Refused: a missing patch, a leading zero in a core number, a non-digit, and an empty
  // pre-release after the hyphen.
  for (const Case& c : {Case{"1.3.0", true}, Case{"10.0.1-rc.1+build.5", true}, Case{"1.3", false},
                        Case{"01.3.0", false}, Case{"1.x.0", false}, Case{"1.3.0-", false},
                        Case{"", false},
                        // Numeric pre-release identifiers are numbers: no leading zero. Those
                        // with a letter are words, and build metadata is never compared.
                        Case{"1.0.0-01", false}, Case{"1.0.0-rc.007", false}, Case{"1.0.0-0", true},
                        Case{"1.0.0-0a.01a", true}, Case{"1.0.0-rc.1+001", true}}) {
    EXPECT_EQ(parse_semver(c.text).has_value(), c.ok) << c.text;
  }
  // Pre-release and build metadata are stored without their - and + markers.
  auto version = parse_semver("10.0.1-rc.1+build.5");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 10u);
  EXPECT_EQ(version->pre_release, "rc.1");
  EXPECT_EQ(version->build_metadata, "build.5");
}

}  // namespace
}  // namespace vovodive::app_context
