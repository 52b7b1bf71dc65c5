/*
 * Checks UTF-16 to UTF-8 conversion, where an unpaired high or low surrogate becomes the
 * replacement character, and fill_growing_buffer, which calls a filling callback with doubling
 * buffers until a call leaves room to spare, passes a callback error through unchanged, and gives
 * up past a size limit.
 */
#include <gtest/gtest.h>

#include "sys/utf16.h"

namespace vovodive::sys {
namespace {

TEST(Utf8FromUtf16, ConvertsAndReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  for (const Case& c : {Case{u"abc", "abc"}, Case{u"r\u00e9sum\u00e9", "r\xC3\xA9sum\xC3\xA9"},
                        Case{u"\U0001F600", "\xF0\x9F\x98\x80"}, Case{u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"},
                        Case{u"\xDC00", "\xEF\xBF\xBD"}, Case{u"\xD83D", "\xEF\xBF\xBD"},
                        Case{u"", ""}}) {
    EXPECT_EQ(utf8_from_utf16(c.in), c.out);
  }
}

TEST(FillGrowingBuffer, DoublesWhileTheTextIsCut) {
  const std::u16string text(700, u'x');
  std::vector<std::size_t> sizes;
  auto filled = fill_growing_buffer([&](std::u16string& buffer) -> std::expected<std::size_t, std::string> {
    sizes.push_back(buffer.size());
    // The system's way: as much as fits, and a full buffer when the text was cut.
    const std::size_t count = std::min(buffer.size(), text.size());
    std::copy_n(text.begin(), count, buffer.begin());
    return count;
  });
  ASSERT_TRUE(filled);
  EXPECT_EQ(*filled, text);
  // With the default start of 260, a 700-character text fills the 260 and 520 buffers completely,
  // which reads as cut, and only 1040 leaves room, so three calls are made.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{260, 520, 1040}));

  auto failing = fill_growing_buffer([](std::u16string&) -> std::expected<std::size_t, std::string> {
    return std::unexpected(std::string{"denied"});
  });
  EXPECT_EQ(failing, std::unexpected(std::string{"denied"}));

  auto endless = fill_growing_buffer([](std::u16string& buffer) -> std::expected<std::size_t, std::string> {
    return buffer.size();
  }, 4, 16);
  // Starting at 4 with a limit of 16, buffers of 4, 8 and 16 all come back full, so the next
  // doubling would pass the limit and the error names it.
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error(), "the text is longer than 16 characters");
}

}  // namespace
}  // namespace vovodive::sys
