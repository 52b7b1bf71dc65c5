// What the program takes from the system where Windows versions differ: the random source and
// the temporary folder (Wine has neither ProcessPrng nor GetTempPath2W, so the fallbacks run
// here), and the known Downloads folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sys/crypto.h"
#include "sys/folders.h"

namespace vovodive::sys {
namespace {

namespace fs = std::filesystem;

TEST(SystemSources, RandomBytesFillTheWholeBuffer) {
  std::array<std::uint8_t, 64> first{}, second{};
  ASSERT_TRUE(random_bytes(first));
  ASSERT_TRUE(random_bytes(second));
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 64>{})) << "nothing was written";
}

TEST(SystemSources, TemporaryFolderIsTheUsersOwn) {
  wchar_t expected[MAX_PATH + 1];
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, expected), 0u);
  const auto folder = user_temp_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->wstring(), std::wstring{expected});
}

TEST(SystemSources, DownloadsIsTheKnownFolderInTheUsersProfile) {
  const char* profile = std::getenv("USERPROFILE");
  ASSERT_NE(profile, nullptr);
  const auto folder = downloads_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_TRUE(fs::equivalent(*folder, fs::path{profile} / "Downloads")) << folder->string();
}

}  // namespace
}  // namespace vovodive::sys
