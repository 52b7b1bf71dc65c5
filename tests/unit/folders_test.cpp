#include "sys/folders.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A home and a configuration folder of the test's own, with the environment pointing at them
// and put back afterwards.
class UserFoldersTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>{value} : std::nullopt);
    }
    std::string pattern = (fs::temp_directory_path() / "folders-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    config_ = root_ / "config";
    fs::create_directories(home_);
    fs::create_directories(config_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }

  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream{file} << text;
  }

  fs::path root_, home_, config_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserFoldersTest, DownloadsFolderComesFromTheUserDirsFile) {
  const std::string absolute = (root_ / "elsewhere" / "dl").string();
  struct Case {
    std::string name;
    std::optional<std::string> file;  // user-dirs.dirs; none: no such file
    fs::path expected;                // below home unless absolute
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "Downloads"},
      {"as written by the desktop",
       "# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
       "XDG_MUSIC_DIR=\"$HOME/Musique\"\n",
       "Téléchargements"},
      {"blanks around the sign", "  XDG_DOWNLOAD_DIR = \"$HOME/dl\"\n", "dl"},
      {"absolute path", "XDG_DOWNLOAD_DIR=\"" + absolute + "\"\n", absolute},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
      {"home with a slash", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", ""},
      {"escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"files\\\"\"\n", "My \"files\""},
      {"the last line wins", "XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n",
       "two"},
      {"relative path ignored", "XDG_DOWNLOAD_DIR=\"dl\"\n", "Downloads"},
      {"other variable ignored", "XDG_DOWNLOAD_DIR=\"$HOMEWORK/dl\"\n", "Downloads"},
      {"unquoted value ignored", "XDG_DOWNLOAD_DIR=$HOME/dl\n", "Downloads"},
      {"unterminated quote ignored", "XDG_DOWNLOAD_DIR=\"$HOME/dl\n", "Downloads"},
      {"longer key ignored", "XDG_DOWNLOAD_DIRS=\"$HOME/dl\"\n", "Downloads"},
      {"comment ignored", "#XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", "Downloads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(config_ / "user-dirs.dirs");
    if (c.file) write(config_ / "user-dirs.dirs", *c.file);
    const fs::path expected = c.expected.is_absolute() ? c.expected
                              : c.expected.empty()     ? home_
                                                       : home_ / c.expected;
    const auto folder = vovodive::sys::downloads_folder();
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, expected);
    EXPECT_TRUE(fs::is_directory(expected)) << "the folder was not created";
  }
}

TEST_F(UserFoldersTest, UserDirsFileIsFoundInTheConfigurationFolder) {
  write(home_ / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-home-config\"\n");
  write(config_ / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-xdg-config\"\n");
  EXPECT_EQ(vovodive::sys::downloads_folder().value(), home_ / "from-xdg-config");

  // Unset or relative, the configuration folder is the one in home.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(vovodive::sys::downloads_folder().value(), home_ / "from-home-config");
  setenv("XDG_CONFIG_HOME", "config", 1);
  EXPECT_EQ(vovodive::sys::downloads_folder().value(), home_ / "from-home-config");
}

TEST_F(UserFoldersTest, DownloadsFolderThatIsAFileIsUnavailable) {
  write(home_ / "Downloads", "not a folder");
  const auto folder = vovodive::sys::downloads_folder();
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().find((home_ / "Downloads").string()), std::string::npos)
      << folder.error();
}

TEST_F(UserFoldersTest, TemporaryFolderPrefersTheUsersRuntimeFolder) {
  const fs::path runtime = root_ / "run";
  fs::create_directories(runtime);
  const std::string temp = (root_ / "tmp").string();

  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", temp.c_str(), 1);
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), runtime);

  setenv("XDG_RUNTIME_DIR", (root_ / "missing").c_str(), 1);
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), temp);

  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), temp);

  unsetenv("TMPDIR");
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), "/tmp");
}

}  // namespace
