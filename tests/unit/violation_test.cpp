/*
 * Checks the violation helpers: timestamp_ms, the debug and JSON forms of a ServerViolation, and
 * emit_violation, which writes the stamped record's debug form as one standard error line even
 * when its event cannot be sent.
 */
#include "vovodive/violation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using vovodive::ServerViolation;
using TimePoint = std::chrono::system_clock::time_point;

// Sub-millisecond parts are cut, not rounded: 1'700'000'000'123'999'999 ns gives
// 1'700'000'000'123, and any time before the epoch, even one nanosecond, gives 0.
TEST(ViolationTimestamp, CountsWholeMillisecondsAndNothingBefore1970) {
  const struct {
    std::chrono::system_clock::duration since_epoch;
    std::uint64_t expected;
  } cases[] = {
      {0ns, 0},
      {999'999ns, 0},
      {1'700'000'000'123'999'999ns, 1'700'000'000'123},
      {-1ns, 0},
      {-86'400s, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vovodive::timestamp_ms(TimePoint{c.since_epoch}), c.expected)
        << c.since_epoch.count() << " ns";
}

// Both forms escape the quote, the backslash, the newline and the tab, and keep the accented
// letter as its raw UTF-8 bytes.
TEST(ViolationForms, EscapeTextsTheirOwnWay) {
  const ServerViolation violation{"second_display_connected", "dit \"2\" \\ écrans\n\tfin",
                                  1'700'000'000'123};
  EXPECT_EQ(vovodive::debug_form(violation),
            "ServerViolation { kind: \"second_display_connected\", message: "
            "\"dit \\\"2\\\" \\\\ écrans\\n\\tfin\", timestamp_ms: 1700000000123 }");
  EXPECT_EQ(vovodive::to_json(violation).dump(),
            "{\"kind\":\"second_display_connected\",\"message\":\"dit \\\"2\\\" \\\\ écrans\\n\\tfin\","
            "\"timestamp_ms\":1700000000123}");
}

TEST(EmitViolation, LogsTheStampedRecordEvenWhenTheEventCannotBeDelivered) {
  const auto before = vovodive::timestamp_ms(std::chrono::system_clock::now());
  testing::internal::CaptureStderr();
  // With a default AppHandle the event cannot be delivered, yet the log line must still appear.
  vovodive::emit_violation(shell::AppHandle{}, "screen_capture_attempt", "outil de capture ouvert: x");
  const std::string log = testing::internal::GetCapturedStderr();
  const auto after = vovodive::timestamp_ms(std::chrono::system_clock::now());

  const std::string head =
      "[lockdown] violation ServerViolation { kind: \"screen_capture_attempt\", message: "
      "\"outil de capture ouvert: x\", timestamp_ms: ";
  ASSERT_EQ(log.rfind(head, 0), 0u) << log;
  // Ending in the closing brace and one newline shows nothing about the failed delivery follows
  // the record.
  ASSERT_EQ(log.substr(log.size() - 3), " }\n") << "one line, nothing about the failed emit: " << log;
  const auto stamp = std::stoull(log.substr(head.size(), log.size() - 3 - head.size()));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

}  // namespace
