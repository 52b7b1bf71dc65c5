#include "sys/win_error.h"

#include <map>
#include <string_view>

#include <gtest/gtest.h>

namespace vovodive::sys {
namespace {

TEST(WinErrorHresult, Win32CodesMoveUnderTheWin32Facility) {
  const struct {
    std::uint32_t error;
    std::uint32_t hresult;
  } cases[] = {
      {0, 0},
      {5, 0x80070005},
      {8, 0x80070008},
      {1400, 0x80070578},
      {0x12345678, 0x80075678},    // only the low 16 bits survive
      {0x80004005, 0x80004005},    // already an HRESULT
      {0xffffffff, 0xffffffff},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hresult_from_win32(c.error), c.hresult) << c.error;
  }
}

TEST(WinErrorText, MessageThenCodeOrTheCodeAlone) {
  // A stand-in message table; everything else has no message.
  const std::map<std::uint32_t, std::string> table = {
      {0x80070005, "Access is denied.\r\n"},
      {0x80070008, "Not enough memory resources are available to process this command. \r\n\t "},
      {0x80070057, "Paramètre incorrect.\xe2\x80\x83\xc2\xa0\r\n"},
      {0x8007000e, " \r\n"},
      {0x00000000, "The operation completed successfully.\r\n"},
  };
  const SystemMessage lookup = [&table](std::uint32_t code) {
    const auto found = table.find(code);
    return found == table.end() ? std::string() : found->second;
  };
  const struct {
    std::uint32_t error;
    std::string_view text;
  } cases[] = {
      {5, "Access is denied. (0x80070005)"},
      {8, "Not enough memory resources are available to process this command. (0x80070008)"},
      {87, "Paramètre incorrect. (0x80070057)"},
      {14, "0x8007000E"},  // a message of white space only counts as none
      {1400, "0x80070578"},
      {0, "The operation completed successfully. (0x00000000)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32_error_text(c.error, lookup), c.text) << c.error;
  }
  EXPECT_EQ(hresult_error_text(0x88890004, lookup), "0x88890004");
}

TEST(WinErrorText, TrimmingStopsAtTheLastVisibleCharacter) {
  // Bytes that are not white space stay, even when they are not valid text.
  const SystemMessage lookup = [](std::uint32_t) { return std::string("é\x80\xff\n"); };
  EXPECT_EQ(hresult_error_text(0x80070001, lookup), "é\x80\xff (0x80070001)");
}

}  // namespace
}  // namespace vovodive::sys
