// The debug form of a text in log lines and argument errors: what cannot be seen, or would
// break or turn the line, is written as an escape; everything else as it is.
#include "util/debug_form.h"

#include <gtest/gtest.h>

#include <string>

namespace vovodive {
namespace {

TEST(DebugForm, EscapesWhatDoesNotShowItself) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"1.4.0", R"("1.4.0")"},
      {"élève ÉTÉ 日本 🙂", R"("élève ÉTÉ 日本 🙂")"},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      {std::string{"a\0b\tc\rd\ne", 9}, R"("a\0b\tc\rd\ne")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},                               // the C1 controls
      {"1.4.0\xe2\x80\xa8version", R"("1.4.0\u{2028}version")"},  // line separator
      {"\xe2\x80\xa9", R"("\u{2029}")"},                         // paragraph separator
      {"exe.\xe2\x80\xaetxt", R"("exe.\u{202e}txt")"},           // right-to-left override
      {"\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8f", R"("\u{2066}\u{2069}\u{200f}")"},
      {"zero\xe2\x80\x8bwidth\xef\xbb\xbf", R"("zero\u{200b}width\u{feff}")"},
      {"soft\xc2\xadhyphen", R"("soft\u{ad}hyphen")"},
      {"no\xc2\xa0" "break\xe3\x80\x80", R"("no\u{a0}break\u{3000}")"},  // blanks other than the space
      {"\xee\x80\x80", R"("\u{e000}")"},                         // private use
      {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},                   // not a character
      {"bad\xff\xc3", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},      // malformed bytes read as U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.text;
    
  }
}

}  // namespace
}  // namespace vovodive
