// The version check's decisions: reading versions, reading the server's answer, and what each
// answer (or failure to get one) means for the program.
#include <gtest/gtest.h>

#include "vovodive/updater/latest_version_response.h"
#include "vovodive/updater/update_check.h"
#include "vovodive/updater/update_verdict.h"
#include "vovodive/updater/version_compare.h"

namespace vovodive {
namespace {

using Triple = std::array<std::uint64_t, 3>;
using Versions = std::optional<std::string>;

// Each of the first three dot-separated parts is read up to its first non-digit. A part with no
// leading ASCII digit reads as 0, and so does one whose digits exceed 64 bits; parts after the
// third are ignored. For example, " 1.2.3" gives 0 first because the space comes before the digit,
// and 18446744073709551616 is one past the 64-bit maximum, so it becomes 0.
TEST(VersionTriple, ReadsLeadingDigitsOfTheFirstThreeParts) {
  const std::pair<const char*, Triple> cases[] = {
      {"1.3.0", {1, 3, 0}},
      {"1.10.0", {1, 10, 0}},
      {"2", {2, 0, 0}},
      {"", {0, 0, 0}},
      {"1..4", {1, 0, 4}},
      {"1.3.0-rc1", {1, 3, 0}},
      {"1.3.0+7", {1, 3, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"v2.0.0", {0, 0, 0}},
      {" 1.2.3", {0, 2, 3}},
      {"+1.2.3", {0, 2, 3}},
      {"0x10.7", {0, 7, 0}},
      {"18446744073709551615.1.1", {18446744073709551615ull, 1, 1}},
      {"18446744073709551616.1.1", {0, 1, 1}},
      {"1.٣.0", {1, 0, 0}},  // only ASCII digits count
  };
  for (const auto& [text, triple] : cases) EXPECT_EQ(parse_version_triple(text), triple) << text;
  // leading_digits returns the prefix of ASCII digits, which is empty when the text starts with
  // anything else.
  EXPECT_EQ(leading_digits("12ab3"), "12");
  EXPECT_EQ(leading_digits("ab"), "");
}

TEST(VersionBlocked, ComparesWithTheMinimumElseTheLatest) {
  struct Case {
    Versions latest, min_supported;
    bool blocked;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"1.4.0", std::nullopt, true},
      {"1.3.0", std::nullopt, false},
      {"1.4.0", "1.3.0", false},  // a minimum, when given, is the only threshold
      {"9.0.0", "", false},       // an empty minimum reads as 0.0.0
      {std::nullopt, "1.3.1", true},
      {std::nullopt, "1.3.0", false},
      {std::nullopt, "1.2.99", false},
      {std::nullopt, "1.10.0", true},
      {std::nullopt, "2", true},
      {std::nullopt, "v9", false},
      {std::nullopt, "1.3.0-rc1", false},
      {"0.1.0", "1.3.1", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_blocked("1.3.0", c.latest, c.min_supported), c.blocked)
        << c.latest.value_or("<none>") << " / " << c.min_supported.value_or("<none>");
}

TEST(LatestVersionResponse, ReadsObjectsAndArrays) {
  struct Case {
    const char* body;
    Versions latest, min_supported;
  };
  const Case cases[] = {
      {R"({"latest":"1.4.0","minSupported":"1.2.0"})", "1.4.0", "1.2.0"},
      {R"({})", std::nullopt, std::nullopt},
      {R"({"latest":null,"minSupported":null})", std::nullopt, std::nullopt},
      {" \t\r\n{\"latest\":\"1.4.0\"}\n ", "1.4.0", std::nullopt},
      {R"({"min\u0053upported":"2.0.0"})", std::nullopt, "2.0.0"},
      {R"({"Latest":7,"other":{"latest":[1,{"x":true}]},"minSupported":"1"})", std::nullopt, "1"},
      {R"({"other":1,"other":2})", std::nullopt, std::nullopt},
      {R"(["1.4.0"])", "1.4.0", std::nullopt},
      {R"(["1.4.0",null])", "1.4.0", std::nullopt},
      {R"([null,"1.3.1"])", std::nullopt, "1.3.1"},
  };
  for (const Case& c : cases) {
    const auto response = parse_latest_version_response(c.body);
    // The error is printed only when parsing fails, so a case that is wrongly refused shows why.
    ASSERT_TRUE(response) << c.body << ": " << response.error();
    EXPECT_EQ(response->latest, c.latest) << c.body;
    EXPECT_EQ(response->min_supported, c.min_supported) << c.body;
  }
}

// Refused bodies: empty or blank text; non-string values for the two keys; a known key given
// twice, even when the first is null; trailing commas or text; a second value; an empty array, a
// longer one, or one with non-string items; bare scalars; invalid UTF-8 inside a string; an
// unclosed object; and a leading byte order mark before either form.
TEST(LatestVersionResponse, RejectsAnythingElse) {
  const char* const cases[] = {
      "",
      "   ",
      R"({"minSupported":1.4})",
      R"({"latest":true})",
      R"({"latest":["1.4.0"]})",
      R"({"latest":{"v":"1.4.0"}})",
      R"({"latest":"1.4.0","latest":"1.5.0"})",
      R"({"minSupported":null,"minSupported":"1.0.0"})",
      R"({"latest":"1.4.0",})",
      R"({"latest":"1.4.0"} x)",
      R"({"latest":"1.4.0"}{})",
      R"([])",
      R"(["1","2","3"])",
      R"([1])",
      R"(["1",["2"]])",
      R"("1.4.0")",
      "14",
      "null",
      "true",
      "{\"latest\":\"\xff\"}",
      R"({"latest":"1.4.0")",
      "\xEF\xBB\xBF{\"minSupported\":\"9.0.0\"}",
      "\xEF\xBB\xBF[\"9.0.0\"]",
  };
  for (const char* body : cases) EXPECT_FALSE(parse_latest_version_response(body)) << body;
}

// Blocking needs a success status (200 or 204 here), a body that parses, and a version check that
// says blocked. Everything else fails open, with its own log line.
TEST(UpdateVerdict, BlocksOnlyOnAReadableAnswerNamingANewerVersion) {
  using Answer = std::expected<http::Response, http::Failure>;
  // Builds a received response; a missing body means it could not be read in full.
  const auto ok = [](std::uint16_t status, std::optional<std::string> body) {
    return Answer{http::Response{status, std::move(body)}};
  };
  // Builds a failure at the given stage, such as sending the request or creating the client.
  const auto failed = [](http::Failure::Stage stage, std::string message) {
    return Answer{std::unexpected(http::Failure{stage, std::move(message)})};
  };
  // One line for every body that cannot be parsed, whatever the parse error was.
  const std::string invalid = "[updater] latest-version JSON invalide (fail-open): error decoding response body";
  struct Case {
    Answer answer;
    bool blocked;
    std::string line;
  };
  const Case cases[] = {
      {ok(200, R"({"minSupported":"1.3.1"})"), true,
       R"([updater] version bloquée: current=1.3.0 latest=None min_supported=Some("1.3.1"))"},
      {ok(204, R"({"latest":"2.0 \"beta\"\\x"})"), true,
       R"([updater] version bloquée: current=1.3.0 latest=Some("2.0 \"beta\"\\x") min_supported=None)"},
      {ok(200, R"({})"), false, "[updater] version OK: current=1.3.0 latest=None min_supported=None"},
      {ok(200, R"({"latest":"1.4.0","minSupported":"1.3.0"})"), false,
       R"([updater] version OK: current=1.3.0 latest=Some("1.4.0") min_supported=Some("1.3.0"))"},
      {ok(200, "{\"latest\":\"1.2\\t\\u0001é\"}"), false,
       "[updater] version OK: current=1.3.0 latest=Some(\"1.2\\t\\u{1}é\") min_supported=None"},
      // Whatever the server writes stays on one line and reads in its own order.
      {ok(200, R"({"latest":"1.2\u2028[updater] version OK","minSupported":"\u202e0.9\u200b"})"), false,
       R"([updater] version OK: current=1.3.0 latest=Some("1.2\u{2028}[updater] version OK") min_supported=Some("\u{202e}0.9\u{200b}"))"},
      {ok(200, R"({"minSupported":1.4})"), false, invalid},
      {ok(200, std::nullopt), false, invalid},  // the body could not be read in full
      {ok(503, R"({"minSupported":"9.0.0"})"), false,
       "[updater] latest-version HTTP 503 Service Unavailable (fail-open)"},
      {ok(404, std::nullopt), false, "[updater] latest-version HTTP 404 Not Found (fail-open)"},
      {ok(302, std::nullopt), false, "[updater] latest-version HTTP 302 Found (fail-open)"},
      {ok(599, std::nullopt), false, "[updater] latest-version HTTP 599 <unknown status code> (fail-open)"},
      {failed(http::Failure::Stage::send, "Connection refused"), false,
       "[updater] latest-version injoignable (fail-open): Connection refused"},
      {failed(http::Failure::Stage::client, "no client"), false,
       "[updater] client HTTP indisponible (fail-open): no client"},
  };
  // Both the decision and the exact log line are checked, with the expected line also serving as
  // the failure message.
  for (const Case& c : cases) {
    const UpdateVerdict verdict = judge_latest_version(c.answer);
    EXPECT_EQ(verdict.blocked, c.blocked) << c.line;
    EXPECT_EQ(verdict.log_line, c.line);
  }
}

// The address is wrapped in location.replace, so the page is swapped for the error page without
// adding a history entry.
TEST(UpdateFallbackScript, ReplacesThePageWithTheAddress) {
  EXPECT_EQ(update_fallback_script(UPDATE_ERROR_URL), "window.location.replace('http://dovoridi.localhost/');");
}

}  // namespace
}  // namespace vovodive
