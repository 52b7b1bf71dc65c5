// Unicode text operations for paths and signer names, on both targets' character databases
// (ICU on Linux, the system's on Windows), and the UTF-8 decoding beneath them.
#include <gtest/gtest.h>

#include <string>

#include "sys/unicode.h"
#include "sys/utf16.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive {
namespace {

TEST(UnicodeText, LowerCaseIsTheFullMapping) {
  const struct {
    std::string text, lowered;
  } cases[] = {
      {"C:\\Program Files\\Zoom\\ZOOM.EXE", "c:\\program files\\zoom\\zoom.exe"},
      {"\xC3\x89" "COLE \xC3\x96" "STERREICH", "\xC3\xA9" "cole \xC3\xB6sterreich"},  // ÉCOLE ÖSTERREICH
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ becomes i and a combining dot: one becomes two
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond the 16-bit plane
      {"a\xFF" "B", "a\xEF\xBF\xBD" "b"},          // an ill-formed byte becomes U+FFFD
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_case(c.text), c.lowered) << c.text;
}

TEST(UnicodeText, TrimTakesWhiteSpaceOnlyAndKeepsIllFormedBytes) {
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {" \t\r\nZoom Video Communications, Inc.\xC2\xA0\xE3\x80\x80", "Zoom Video Communications, Inc."},
      {"\xE2\x80\xA8" "a b\xE2\x80\xAF", "a b"},            // line separator, narrow no-break space
      {"\xE2\x80\x8B" "a\xE2\x80\x8B", "\xE2\x80\x8B" "a\xE2\x80\x8B"},  // zero width space is no White_Space
      {" \xE2\x80 ", "\xE2\x80"},                             // a cut sequence is text, not space
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(UnicodeText, WellFormedUtf8) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xC0\x80", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\x80", false},              // a lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// Each ill-formed sequence is replaced once, over its longest prefix that could have begun a
// well-formed one.
TEST(UnicodeText, IllFormedSequencesBecomeOneReplacementEach) {
  EXPECT_EQ(sys::utf16_from_utf8("a\xE2\x82" "b\xF0\x9F\x98" "\xC0\xAF" "c"),
            u"a\uFFFD" "b\uFFFD" "\uFFFD\uFFFD" "c");
  EXPECT_EQ(sys::utf16_from_utf8("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(UnicodeText, InternationalDomainNamesTakeTheirAsciiForm) {
  EXPECT_EQ(sys::domain_to_ascii("m\xC3\xBCnchen.de"), "xn--mnchen-3ya.de");
  EXPECT_EQ(sys::domain_to_ascii("xn--a"), std::unexpected(std::string{"invalid international domain name"}));
}

}  // namespace
}  // namespace vovodive
