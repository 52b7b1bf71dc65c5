// The exam marker's text and its reading rules, the same on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "vovodive/crash_guard.h"

namespace vovodive {
namespace {

// The first line whose trimmed form starts with the key wins, and its value is everything after
// the key, so a blank after "=" is kept. Trimming also removes a no-break space and an em space,
// as the Unicode case shows. "pid=" alone gives an empty value, while a line such as "xpid=5"
// gives nothing.
TEST(MarkerValue, ReadsTheFirstTrimmedLineThatStartsWithTheKey) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> pid;
    std::optional<std::string> audio;
  };
  const Case cases[] = {
      {"as written", "pid=4242\naudio_initial=unmuted\n", "4242", "unmuted"},
      {"CR LF line ends", "pid=4242\r\naudio_initial=muted\r\n", "4242", "muted"},
      {"blanks around each line", "  pid=4242\t\n \taudio_initial=muted  \n", "4242", "muted"},
      {"Unicode white space around a line", "\u00a0pid=4242\u2003\n", "4242", std::nullopt},
      {"extra lines before and after", "# note\n\nother=1\npid=7\nx\naudio_initial=muted\ntrailer\n", "7", "muted"},
      {"last line without LF", "pid=7\naudio_initial=muted", "7", "muted"},
      {"a repeated key: the first counts", "pid=1\npid=2\naudio_initial=muted\naudio_initial=unmuted\n", "1", "muted"},
      {"blank between key and value stays", "pid= 123\naudio_initial= muted\n", " 123", " muted"},
      {"missing lines", "\n\n", std::nullopt, std::nullopt},
      {"empty text", "", std::nullopt, std::nullopt},
      {"key only", "pid=\naudio_initial=\n", "", ""},
      {"key not at the start", "xpid=5\n", std::nullopt, std::nullopt},
  };
  // Both keys are read from the same text, so each case also shows that lines before, between and
  // after the keys are ignored.
  for (const Case& c : cases) {
    EXPECT_EQ(marker_value(c.text, "pid="), c.pid) << c.name;
    EXPECT_EQ(marker_value(c.text, "audio_initial="), c.audio) << c.name;
  }
}

// One optional leading plus, then ASCII digits only, with leading zeros allowed. 4294967295 is
// accepted and 4294967296 is not, so any value beyond 32 bits fails rather than wrapping. Blanks
// on either side, a minus sign, hex notation and non-ASCII digits are all refused.
TEST(MarkerPid, AcceptsDigitsAfterOnePlusWithin32Bits) {
  struct Case {
    std::string value;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {"123", 123},          {"+123", 123},         {"0", 0},
      {"007", 7},            {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},                 {"99999999999999999999", std::nullopt},
      {" 123", std::nullopt}, {"123 ", std::nullopt}, {"-1", std::nullopt},
      {"++1", std::nullopt},  {"+", std::nullopt},    {"", std::nullopt},
      {"12a", std::nullopt},  {"0x10", std::nullopt}, {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits
  };
  for (const Case& c : cases) EXPECT_EQ(marker_pid(c.value), c.pid) << '"' << c.value << '"';
}

// The text is two lines, each ending in LF. The states not_captured and unreadable both write
// "unknown".
TEST(ExamMarkerContent, IsTwoLinesWithTheStateWord) {
  EXPECT_EQ(exam_marker_content(4242, AudioInitialState::unmuted), "pid=4242\naudio_initial=unmuted\n");
  // 31 bytes: "pid=4242\n" is 9, and "audio_initial=unmuted\n" is 22 (14 for the key, 7 for the
  // word, 1 for the LF).
  EXPECT_EQ(exam_marker_content(4242, AudioInitialState::unmuted).size(), 31u);
  EXPECT_EQ(exam_marker_content(1, AudioInitialState::muted), "pid=1\naudio_initial=muted\n");
  EXPECT_EQ(exam_marker_content(1, AudioInitialState::not_captured), "pid=1\naudio_initial=unknown\n");
  EXPECT_EQ(exam_marker_content(1, AudioInitialState::unreadable), "pid=1\naudio_initial=unknown\n");
}

}  // namespace
}  // namespace vovodive
