/*
 * Builds the fixed-size, non-resizable main exam window at the operator's start URL, with the
 * download handler and four start-up scripts. It then tries to hide the window from screen
 * capture, hooks its events and starts three detached monitor tasks. Any failure before the
 * monitors start is returned as French text, and nothing is spawned.
 */
#include "lib/setup.h"

#include "app_context/hosts.h"
#include "app_context/main_window.h"
#include "lib/downloads.h"
#include "shell/runtime.h"
#include "util/resources.h"
#include "util/template.h"
#include "util/version.h"
#include "vovodive/capture.h"
#include "vovodive/displays/display_supervisor.h"
#include "vovodive/exit_handling.h"
#include "vovodive/process_scanner/loop.h"
#include "vovodive/updater/update_check.h"

namespace vovodive {

std::expected<void, std::string> setup_main_window(shell::AppHandle app) {
  auto start_url = url::parse(hosts::start_url);
  // A start URL that does not parse stops setup before any window exists.
  if (!start_url) return std::unexpected("URL invalide: " + start_url.error());

  shell::WindowBuilder builder;
  builder.label = MAIN_WINDOW;
  builder.url = *start_url;
  builder.title = "Quorvexal Examen";
  builder.inner_width = 960;
  builder.inner_height = 640;
  builder.resizable = false;
  builder.decorations = true;
  builder.always_on_top = false;
  builder.always_on_bottom = false;
  builder.focused = true;
  builder.user_agent = std::string{USER_AGENT};
  builder.download_handler = handle_download;
  // Only the global script is filled from a template, with the current version and the platform.
  builder.initialization_scripts = {
      std::string{resources::offline_banner_script},
      fill_template(resources::vovodive_global_script,
                    {{"VERSION", CURRENT_VERSION}, {"PLATFORM", PLATFORM}}),
      std::string{resources::login_redirect_script},
      std::string{resources::engine_guard_script},
  };

  auto window = shell::create_window(app, std::move(builder));
  // A failed creation returns before capture exclusion, the event hook or any monitor is set up.
  if (!window) return std::unexpected("Échec création fenêtre principale: " + window.error());

  // A window that cannot be excluded from capture still serves the exam.
  (void)set_capture_excluded(*window, true);
  shell::on_window_event(*window, handle_window_event);

  // The monitors run detached for the life of the process.
  shell::runtime::spawn_detached(displays::display_supervisor(app));
  shell::runtime::spawn_detached(update_check(app));
  shell::runtime::spawn_detached(scanner_supervisor(app));
  return {};
}

}  // namespace vovodive
