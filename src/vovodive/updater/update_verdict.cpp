/*
 * Turns the outcome of the latest-version request into a verdict plus one log line. Each failure
 * yields blocked=false with a line naming where it happened: the client, the transport, a non-2xx
 * status, a missing body or unparseable JSON. Only a parsed answer reaches version_blocked, and
 * that result alone can set blocked.
 */
#include "vovodive/updater/update_verdict.h"

#include "util/debug_form.h"
#include "util/version.h"
#include "vovodive/updater/latest_version_response.h"
#include "vovodive/updater/version_compare.h"

namespace vovodive {
namespace {

// Renders a threshold as Some("…") or None, so the log shows whether the server named it at all.
std::string debug_optional(const std::optional<std::string>& value) {
  return value ? "Some(" + debug_quoted(*value) + ")" : "None";
}

UpdateVerdict fail_open(std::string line) { return {false, std::move(line)}; }

}  // namespace

UpdateVerdict judge_latest_version(const std::expected<http::Response, http::Failure>& answer) {
  if (!answer) {
    // Client-stage failures get their own wording; every other stage is logged as the server being
    // unreachable.
    if (answer.error().stage == http::Failure::Stage::client)
      return fail_open("[updater] client HTTP indisponible (fail-open): " + answer.error().message);
    return fail_open("[updater] latest-version injoignable (fail-open): " + answer.error().message);
  }
  // Only 200–299 counts as an answer; for example, 304 and 503 both leave the program usable.
  if (answer->status < 200 || answer->status > 299)
    return fail_open("[updater] latest-version HTTP " + http::status_text(answer->status) + " (fail-open)");

  // A missing body and a body that fails to parse share this one line, so the log cannot tell them
  // apart.
  const std::string invalid =
      "[updater] latest-version JSON invalide (fail-open): " + std::string{http::UNDECODABLE_BODY};
  if (!answer->body) return fail_open(invalid);
  const auto response = parse_latest_version_response(*answer->body);
  if (!response) return fail_open(invalid);

  const bool blocked = version_blocked(CURRENT_VERSION, response->latest, response->min_supported);
  const std::string versions = "current=" + std::string{CURRENT_VERSION} +
                               " latest=" + debug_optional(response->latest) +
                               " min_supported=" + debug_optional(response->min_supported);
  if (blocked) return {true, "[updater] version bloquée: " + versions};
  return {false, "[updater] version OK: " + versions};
}

}  // namespace vovodive
