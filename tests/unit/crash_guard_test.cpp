// The exam marker on Linux: the file on disk and the start-up recovery's decisions, seen through
// the lines it writes. No display and no sound server here: the recovery's unmute is seen as its
// failure line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "sys/processes.h"
#include "vovodive/crash_guard.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;

// A runtime folder of the test's own; no display and an audio server that is not there.
class ExamMarkerFile : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "PULSE_SERVER"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>{value} : std::nullopt);
    }
    std::string pattern = (fs::temp_directory_path() / "marker-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::setenv("PULSE_SERVER", ("unix:" + (root_ / "no-server").string()).c_str(), 1);
    marker_ = root_ / "quorvexal-lockdown-exam.marker";
    saved_state_ = audio_initial_state.load();
  }

  void TearDown() override {
    audio_initial_state.store(saved_state_);
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }

  static void write(const fs::path& file, const std::string& text) { std::ofstream{file, std::ios::binary} << text; }
  static std::string read(const fs::path& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string recover() {
    testing::internal::CaptureStderr();
    recover_interrupted_exam();
    return testing::internal::GetCapturedStderr();
  }

  fs::path root_, marker_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  AudioInitialState saved_state_{};
};

TEST_F(ExamMarkerFile, IsWrittenInTheRuntimeFolderForTheUserOnlyAndReplacesAnOldOne) {
  ASSERT_EQ(exam_marker_path(), marker_);
  write(marker_, "pid=1\naudio_initial=unmuted\nold\n");
  audio_initial_state.store(AudioInitialState::muted);
  testing::internal::CaptureStderr();
  write_exam_marker();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read(marker_), "pid=" + std::to_string(::getpid()) + "\naudio_initial=muted\n");
  EXPECT_EQ(fs::status(marker_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  delete_exam_marker();
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
  delete_exam_marker();  // nothing there: nothing to say
}

TEST_F(ExamMarkerFile, IsNeverWrittenThroughALink) {
  const fs::path target = root_ / "target";
  write(target, "mine\n");
  for (const fs::path& pointee : {target, root_ / "missing"}) {
    fs::remove(marker_);
    fs::create_symlink(pointee, marker_);
    testing::internal::CaptureStderr();
    write_exam_marker();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[crash_guard] marqueur non écrit: le marqueur est un lien symbolique\n");
    EXPECT_TRUE(fs::is_symlink(marker_));
  }
  EXPECT_EQ(read(target), "mine\n");
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// What the recovery does with a marker whose process is gone: restore (the unmute fails here,
// which shows that it was tried) unless the sound was off before, and delete the marker.
TEST_F(ExamMarkerFile, RecoveryRestoresForAGoneProcessAndUnmutesUnlessMuted) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);
  const std::string own = std::to_string(::getpid());

  constexpr std::string_view restored = "[crash_guard] examen précédent interrompu — restauration de l'état système\n";
  constexpr std::string_view unmute_failed = "[audio] restauration du mute (false) échouée: ";
  struct Case {
    std::string name;
    std::string text;
    bool unmutes;
  };
  const Case cases[] = {
      {"unmuted", "pid=" + gone + "\naudio_initial=unmuted\n", true},
      {"muted", "pid=" + gone + "\naudio_initial=muted\n", false},
      {"muted, CR LF and blanks", " pid=" + gone + " \r\n\taudio_initial=muted\r\n", false},
      {"unknown", "pid=" + gone + "\naudio_initial=unknown\n", true},
      {"another word", "pid=" + gone + "\naudio_initial=Muted\n", true},
      {"no audio line", "pid=" + gone + "\n", true},
      {"this process's own id", "pid=" + own + "\naudio_initial=muted\n", false},
      {"id 0", "pid=0\naudio_initial=unmuted\n", true},
      {"invalid id", "pid=-1\naudio_initial=muted\n", false},
      {"id over 32 bits", "pid=4294967296\naudio_initial=unmuted\n", true},
      {"no id", "audio_initial=unmuted\n", true},
  };
  for (const Case& c : cases) {
    write(marker_, c.text);
    const std::string log = recover();
    EXPECT_TRUE(log.starts_with(restored)) << c.name << ": " << log;
    EXPECT_EQ(log.find(unmute_failed) != std::string::npos, c.unmutes) << c.name << ": " << log;
    EXPECT_FALSE(fs::exists(fs::symlink_status(marker_))) << c.name;
  }
}

TEST_F(ExamMarkerFile, RecoveryLeavesTheMarkerOfALiveInstance) {
  // This process's parent runs; so does the system's first process (EPERM counts as running).
  for (const std::uint32_t pid : {static_cast<std::uint32_t>(::getppid()), 1u}) {
    const std::string text = "pid=+" + std::to_string(pid) + "\naudio_initial=unmuted\n";
    write(marker_, text);
    EXPECT_EQ(recover(), "[crash_guard] une autre instance est en examen — marqueur laissé en place\n") << pid;
    EXPECT_EQ(read(marker_), text);
  }
}

TEST_F(ExamMarkerFile, RecoveryIgnoresWhatIsNotAMarkerOfTheUser) {
  // Not UTF-8; a pipe, which must not hold the start; a file of another user.
  write(marker_, "pid=1\xff\naudio_initial=unmuted\n");
  EXPECT_EQ(recover(), "");
  EXPECT_TRUE(fs::exists(marker_));

  fs::remove(marker_);
  ASSERT_EQ(::mkfifo(marker_.c_str(), 0600), 0);
  EXPECT_EQ(recover(), "");
  EXPECT_TRUE(fs::is_fifo(marker_));

  fs::remove(marker_);
  write(marker_, "pid=0\naudio_initial=unmuted\n");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(marker_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(recover(), "");
    EXPECT_TRUE(fs::exists(marker_));
  }

  fs::remove(marker_);
  EXPECT_EQ(recover(), "");  // no marker at all
}

TEST_F(ExamMarkerFile, RecoveryRefusesALinkAndLeavesItsTarget) {
  const fs::path target = root_ / "target";
  const std::string text = "pid=0\naudio_initial=unmuted\n";
  write(target, text);
  fs::create_symlink(target, marker_);
  EXPECT_EQ(recover(), "[crash_guard] marqueur refusé: lien symbolique\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
  EXPECT_EQ(read(target), text);
}

TEST(ProcessAlive, TellsRunningFromGone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(sys::process_alive(sys::current_process_id()));
  EXPECT_TRUE(sys::process_alive(1));
  EXPECT_FALSE(sys::process_alive(static_cast<std::uint32_t>(child)));
  // Beyond the system's ids; as a signed id it would name every process.
  EXPECT_FALSE(sys::process_alive(4294967295u));
  EXPECT_FALSE(sys::process_alive(0x80000000u));
}

}  // namespace
}  // namespace vovodive
