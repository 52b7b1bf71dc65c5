/*
 * Checks the user folders the program resolves from the environment: the downloads folder read
 * from user-dirs.dirs, the temporary folder, and the lasting state folder with its fallback to the
 * runtime folder. A fixture gives every test its own home and configuration folder inside a
 * temporary folder and points HOME and XDG_CONFIG_HOME at them. The tests set the other variables
 * themselves and call the sys functions directly. Whatever they change among the five saved
 * variables is put back in TearDown, so one test's environment does not leak into the next.
 */
#include "sys/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace test = vovodive::test;

// A home and a configuration folder of the test's own, with the environment pointing at them
// and put back afterwards.
class UserFoldersTest : public testing::Test {
 protected:
  // All five variables are saved, including the three this method leaves alone, because the tests
  // set them. An unset variable is kept as nullopt so that TearDown unsets it again rather than
  // setting it to an empty string.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "XDG_STATE_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>{value} : std::nullopt);
    }
    home_ = root_ / "home";
    config_ = root_ / "config";
    fs::create_directories(home_);
    fs::create_directories(config_);
    test::set_env("HOME", home_.c_str());
    test::set_env("XDG_CONFIG_HOME", config_.c_str());
  }

  void TearDown() override {
    // A variable that was unset before the test is removed again, even if a test gave it a value.
    for (const auto& [name, value] : saved_) {
      if (value) test::set_env(name.c_str(), value->c_str());
      else test::set_env(name.c_str(), std::nullopt);
    }
  }

  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before the function under test reads it.
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream{file} << text;
  }

  // temp_ must stay declared before root_: members are initialized in declaration order, and root_
  // reads temp_.path().
  vovodive::test::TempFolder temp_{"folders-test"};
  const fs::path root_ = temp_.path();
  fs::path home_, config_;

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
    // The cases share one fixture, so the previous case's file is removed first. In the no-file
    // case nothing is written, and the default Downloads must come back.
    fs::remove(config_ / "user-dirs.dirs");
    if (c.file) write(config_ / "user-dirs.dirs", *c.file);
    // An empty expected path stands for home itself. For example, "$HOME/" gives home_, "$HOME/dl"
    // gives home_/dl, and the absolute case is compared unchanged.
    const fs::path expected = c.expected.is_absolute() ? c.expected
                              : c.expected.empty()     ? home_
                                                       : home_ / c.expected;
    const auto folder = vovodive::sys::downloads_folder();
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, expected);
    // downloads_folder must also create the folder it returns, so each case checks that the
    // directory exists.
    EXPECT_TRUE(fs::is_directory(expected)) << "the folder was not created";
  }
}

TEST_F(UserFoldersTest, UserDirsFileIsFoundInTheConfigurationFolder) {
  write(home_ / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-home-config\"\n");
  write(config_ / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-xdg-config\"\n");
  // With XDG_CONFIG_HOME set to an absolute folder, its user-dirs.dirs wins over the one in
  // home/.config.
  EXPECT_EQ(vovodive::sys::downloads_folder().value(), home_ / "from-xdg-config");

  // Unset or relative, the configuration folder is the one in home.
  test::set_env("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(vovodive::sys::downloads_folder().value(), home_ / "from-home-config");
  // A relative value is rejected the same way as an unset one.
  test::set_env("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(vovodive::sys::downloads_folder().value(), home_ / "from-home-config");
}

TEST_F(UserFoldersTest, DownloadsFolderThatIsAFileIsUnavailable) {
  write(home_ / "Downloads", "not a folder");
  const auto folder = vovodive::sys::downloads_folder();
  // A plain file where the folder should be makes the call fail, and the error text must name the
  // full path.
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().find((home_ / "Downloads").string()), std::string::npos)
      << folder.error();
}

TEST_F(UserFoldersTest, TemporaryFolderPrefersTheUsersRuntimeFolder) {
  const fs::path runtime = root_ / "run";
  fs::create_directories(runtime);
  const std::string temp = (root_ / "tmp").string();

  test::set_env("XDG_RUNTIME_DIR", runtime.c_str());
  test::set_env("TMPDIR", temp.c_str());
  // The runtime folder wins while it exists.
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), runtime);

  // A runtime folder that does not exist falls through to TMPDIR. root_/tmp is never created, yet
  // TMPDIR is still returned as given.
  test::set_env("XDG_RUNTIME_DIR", (root_ / "missing").c_str());
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), temp);

  test::set_env("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), temp);

  test::set_env("TMPDIR", std::nullopt);
  // With neither variable set, /tmp is the last resort.
  EXPECT_EQ(vovodive::sys::user_temp_folder().value(), "/tmp");
}

// The exam marker's folder: the program's own under the user's state folder, which outlives a
// logout and a reboot, made private when asked to; the runtime folder when no such folder can be had.
TEST_F(UserFoldersTest, LastingStateFolderIsTheProgramsOwnUnderTheStateFolder) {
  const fs::path runtime = root_ / "run";
  fs::create_directories(runtime);
  test::set_env("XDG_RUNTIME_DIR", runtime.c_str());
  const fs::path state = root_ / "deep" / "state";
  test::set_env("XDG_STATE_HOME", state.c_str());

  // Only looked for: not made, and the runtime folder stands in.
  EXPECT_EQ(vovodive::sys::lasting_state_folder("prog", false).value(), runtime);
  // With create false, nothing under the state folder is made, not even its parents.
  EXPECT_FALSE(fs::exists(state));
  // Made with its missing parents, each for the user only.
  EXPECT_EQ(vovodive::sys::lasting_state_folder("prog", true).value(), state / "prog");
  // owner_all is mode 0700: the program folder and both parents created for it carry no group or
  // other bits.
  for (const fs::path& made : {state / "prog", state, state.parent_path()})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  // Once the folder exists, a lookup without creating finds it instead of the runtime folder.
  EXPECT_EQ(vovodive::sys::lasting_state_folder("prog", false).value(), state / "prog");

  // A folder of the user's own that is already there is taken as it is.
  fs::create_directories(state / "open");
  fs::permissions(state / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(vovodive::sys::lasting_state_folder("open", true).value(), state / "open");

  // Unset or relative, the state folder is the one in home.
  for (const std::optional<std::string>& unusable : {std::optional<std::string>{}, std::optional<std::string>{"state"}}) {
    // Both an unset variable and the relative "state" fall back to home/.local/state.
    test::set_env("XDG_STATE_HOME", unusable);
    EXPECT_EQ(vovodive::sys::lasting_state_folder("prog", true).value(), home_ / ".local" / "state" / "prog");
  }
}

TEST_F(UserFoldersTest, LastingStateFolderIsNeverALinkAFileOrSomeoneElses) {
  const fs::path runtime = root_ / "run";
  fs::create_directories(runtime);
  test::set_env("XDG_RUNTIME_DIR", runtime.c_str());
  const fs::path state = root_ / "state";
  test::set_env("XDG_STATE_HOME", state.c_str());
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);

  fs::create_directories(state);
  fs::create_directory_symlink(elsewhere, state / "linked");
  write(state / "file", "not a folder");
  fs::create_directories(state / "theirs");
  for (const char* name : {"linked", "file", "theirs"}) {
    if (std::string_view{name} == "theirs") {
      if (::geteuid() != 0) continue;  // only root can give a folder away
      // Run as root, the test's user is uid 0, so any other owner makes the folder someone else's.
      ASSERT_EQ(::chown((state / name).c_str(), 65534, 65534), 0);
    }
    // Each rejected entry yields the runtime folder rather than an error.
    EXPECT_EQ(vovodive::sys::lasting_state_folder(name, true).value(), runtime) << name;
  }
  // The link must be left in place, and nothing may be created through it in its target.
  EXPECT_TRUE(fs::is_symlink(state / "linked"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
