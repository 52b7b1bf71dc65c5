/*
 * Asks the exam server which versions it accepts, with a 10-second timeout, and lets
 * judge_latest_version decide. When the verdict blocks, update_required_flag is set and the main
 * window is sent to the update error page.
 */
#include "vovodive/updater/update_check.h"

#include <chrono>

#include "app_context/hosts.h"
#include "app_context/main_window.h"
#include "util/http.h"
#include "util/log.h"
#include "util/url.h"
#include "util/version.h"
#include "vovodive/updater/update_verdict.h"

namespace vovodive {
namespace {

constexpr std::chrono::seconds REQUEST_TIMEOUT{10};

void show_update_page(shell::AppHandle app) {
  const auto window = shell::get_window(app, MAIN_WINDOW);
  if (!window) return;
  const auto address = url::parse(UPDATE_ERROR_URL);
  // A URL that fails to parse becomes a failed result, so it takes the same eval fallback as a
  // failed navigation.
  const auto navigated = address ? shell::navigate(*window, *address)
                                 : shell::Result{std::unexpected(address.error())};
  if (navigated) return;
  eprint_line("[updater] navigation page MAJ échouée: " + navigated.error() + " — fallback eval");
  (void)shell::eval(*window, update_fallback_script(UPDATE_ERROR_URL));
}

}  // namespace

std::atomic<bool> update_required_flag{false};

std::string update_fallback_script(std::string_view address) {
  return "window.location.replace('" + std::string{address} + "');";
}

asio::awaitable<void> update_check(shell::AppHandle app) {
  http::Request request;
  request.url = std::string{hosts::start_url} + "/api/vovodive/latest-version/" + std::string{PLATFORM};
  const auto answer = co_await http::fetch(std::move(request), REQUEST_TIMEOUT, http::BodyWanted::when_success);
  const UpdateVerdict verdict = judge_latest_version(answer);
  // The flag is set before the page is shown, so it holds even when no main window exists.
  if (verdict.blocked) update_required_flag.store(true);
  eprint_line(verdict.log_line);
  if (verdict.blocked) show_update_page(app);
}

}  // namespace vovodive
