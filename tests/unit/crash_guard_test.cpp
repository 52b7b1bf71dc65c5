// The exam marker on Linux: the file on disk, whose it is, the start-up recovery's decisions, seen
// through the lines they write, and the sound that a marker left behind still owes. No display and
// no sound server here: an unmute is seen as its failure line, and the sound's state reads as
// unreadable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "sys/processes.h"
#include "test_support.h"
#include "vovodive/crash_guard.h"
#include "vovodive/exam_mode.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// The id of a process that has ended.
std::string gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  EXPECT_GT(child, 0);
  EXPECT_EQ(::waitpid(child, nullptr, 0), child);
  return std::to_string(child);
}

// A state folder and a runtime folder of the test's own, the program's folder made; no display
// and an audio server that is not there.
class ExamMarkerFile : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR", "DISPLAY", "PULSE_SERVER"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>{value} : std::nullopt);
    }
    std::string pattern = (fs::temp_directory_path() / "marker-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    runtime_ = root_ / "run";
    folder_ = root_ / "state" / "quorvexal-vovodive";
    marker_ = folder_ / "quorvexal-lockdown-exam.marker";
    earlier_marker_ = runtime_ / "quorvexal-lockdown-exam.marker";
    fs::create_directories(runtime_);
    ASSERT_TRUE(fs::create_directories(folder_));
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::setenv("PULSE_SERVER", ("unix:" + (root_ / "no-server").string()).c_str(), 1);
    saved_state_ = audio_initial_state.load();
    saved_mode_ = exam_mode.load();
  }

  void TearDown() override {
    audio_initial_state.store(saved_state_);
    exam_mode.store(saved_mode_);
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
  static bool exists(const fs::path& file) { return fs::exists(fs::symlink_status(file)); }
  // As a file last written at that time.
  static void set_written(const fs::path& file, Time time) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    const timespec when{static_cast<time_t>(since_epoch.count() / 1'000'000'000), since_epoch.count() % 1'000'000'000};
    const timespec times[] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  static std::string recover() {
    testing::internal::CaptureStderr();
    recover_interrupted_exam();
    return testing::internal::GetCapturedStderr();
  }
  static std::string written() {
    testing::internal::CaptureStderr();
    write_exam_marker();
    return testing::internal::GetCapturedStderr();
  }

  // An entry's change of the desktop over the marker found `before`: what the change saw (the
  // marker, the sound's state) and the marker it left.
  struct Entry {
    std::optional<std::string> during;
    AudioInitialState audio{};
    std::optional<std::string> after;
  };
  Entry enter(const std::optional<std::string>& before, ExamMode mode, bool change_succeeds) {
    fs::remove(marker_);
    if (before) write(marker_, *before);
    exam_mode.store(mode);
    audio_initial_state.store(AudioInitialState::not_captured);
    Entry entry;
    testing::internal::CaptureStderr();
    const auto result = change_desktop_under_marker([&]() -> std::expected<void, std::string> {
      if (exists(marker_)) entry.during = read(marker_);
      entry.audio = audio_initial_state.load();
      if (change_succeeds) return {};
      return std::unexpected(std::string{"no full screen"});
    });
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.has_value(), change_succeeds);
    if (exists(marker_)) entry.after = read(marker_);
    return entry;
  }

  fs::path root_, runtime_, folder_, marker_, earlier_marker_;
  const std::string own_ = std::to_string(::getpid());

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  AudioInitialState saved_state_{};
  ExamMode saved_mode_{};
};

TEST_F(ExamMarkerFile, IsWrittenInItsFolderForTheUserOnlyAndMakesTheFolder) {
  fs::remove(folder_);
  audio_initial_state.store(AudioInitialState::muted);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::owner_all);
  EXPECT_EQ(exam_marker_path(), marker_);
  EXPECT_EQ(read(marker_), "pid=" + own_ + "\naudio_initial=muted\n");
  EXPECT_EQ(fs::status(marker_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  delete_exam_marker();
  EXPECT_FALSE(exists(marker_));
  delete_exam_marker();  // nothing there: nothing to say
}

TEST_F(ExamMarkerFile, IsNeverWrittenThroughALinkAndALinkIsDeletedWithoutItsTarget) {
  const fs::path target = root_ / "target";
  write(target, "mine\n");
  for (const fs::path& pointee : {target, root_ / "missing"}) {
    fs::remove(marker_);
    fs::create_symlink(pointee, marker_);
    EXPECT_EQ(written(), "[crash_guard] marqueur non écrit: le marqueur est un lien symbolique\n");
    EXPECT_TRUE(fs::is_symlink(marker_));
  }
  delete_exam_marker();
  EXPECT_FALSE(exists(marker_));
  EXPECT_EQ(read(target), "mine\n");
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// The marker belongs to the instance it names: a write replaces it unless that instance still
// runs, and a release deletes only its own.
TEST_F(ExamMarkerFile, BelongsToTheInstanceItNames) {
  const std::string live = std::to_string(::getppid());
  const std::string gone = gone_pid();
  // A process that took an id after the marker naming it was written, as after a reboot.
  const Time long_ago = std::chrono::system_clock::now() - 1h;
  const test::ChildProcess later{test::idle_program(), {"600"}};
  ASSERT_TRUE(later.started());
  const struct {
    std::string name;
    std::string text;
    bool replaced;
    bool deleted;
    std::optional<Time> written{};
  } cases[] = {
      {"another instance that runs", "pid=" + live + "\naudio_initial=unmuted\n", false, false},
      {"the same with a plus sign", "pid=+" + live + "\naudio_initial=unmuted\n", false, false},
      {"an instance that has ended", "pid=" + gone + "\naudio_initial=unmuted\n", true, false},
      {"a process that took the id since", "pid=" + std::to_string(later.pid()) + "\naudio_initial=unmuted\n", true,
       false, long_ago},
      {"this process", "pid=" + own_ + "\naudio_initial=muted\n", true, true},
      {"this process's id, before it started", "pid=" + own_ + "\naudio_initial=muted\n", true, false, long_ago},
      {"no valid id", "pid=x" + live + "\naudio_initial=unmuted\n", true, false},
      {"no id", "audio_initial=unmuted\n", true, false},
      {"not UTF-8", "pid=" + live + "\xff\naudio_initial=unmuted\n", true, false},
  };
  const std::string mine = "pid=" + own_ + "\naudio_initial=unknown\n";
  const auto put = [&](const auto& c) {
    write(marker_, c.text);
    if (c.written) set_written(marker_, *c.written);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio_initial_state.store(AudioInitialState::unreadable);
    put(c);
    const std::string log = written();
    if (c.replaced) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(read(marker_), mine);
    } else {
      EXPECT_EQ(log, "[crash_guard] marqueur non écrit: le marqueur appartient à une autre instance en examen (pid " +
                         live + ")\n");
      EXPECT_EQ(read(marker_), c.text);
    }

    put(c);
    delete_exam_marker();
    EXPECT_EQ(!exists(marker_), c.deleted);
  }
}

// The rule itself, with real processes: the instance that a marker names runs and started no
// later than the marker was last written, give or take a second. A process that took the id since
// does not hold the marker; one whose start time or the marker's write time cannot be read does,
// as a process that the system will not tell about counts as running.
TEST(MarkerOwner, StartedNoLaterThanTheMarkerWasWritten) {
  // A command name with blanks and parentheses, which /proc/<pid>/stat shows as it is.
  const test::TempFolder folder{"marker-owner"};
  const fs::path odd_name = folder.path() / "x) 1 (2) 3 4";
  fs::copy_file("/bin/sleep", odd_name);
  const Time before_start = std::chrono::system_clock::now();
  const test::ChildProcess plain{test::idle_program(), {"600"}};
  const test::ChildProcess odd{odd_name, {"600"}};
  ASSERT_TRUE(plain.started() && odd.started());
  const Time after_start = std::chrono::system_clock::now();
  const auto plain_start = sys::process_start_time(plain.pid());
  ASSERT_TRUE(plain_start);
  const auto gone = static_cast<std::uint32_t>(std::stoul(gone_pid()));
  const ProcessStartTime unreadable = [](std::uint32_t) { return std::optional<Time>{}; };

  const struct {
    std::string name;
    std::uint32_t pid;
    std::optional<Time> written;
    bool alive;
    bool start_unreadable = false;
  } cases[] = {
      {"started before the marker", plain.pid(), after_start, true},
      {"started after it", plain.pid(), before_start - 1min, false},
      {"blanks and parentheses in its name, started before", odd.pid(), after_start, true},
      {"blanks and parentheses in its name, started after", odd.pid(), before_start - 1min, false},
      {"started less than a second after it", plain.pid(), *plain_start - 900ms, true},
      {"started more than a second after it", plain.pid(), *plain_start - 1100ms, false},
      {"start time unreadable", plain.pid(), before_start - 1min, true, true},
      {"the marker's write time unreadable", plain.pid(), std::nullopt, true},
      {"ended", gone, after_start, false},
  };
  for (const auto& c : cases) {
    const MarkerFile marker{"pid=" + std::to_string(c.pid) + "\naudio_initial=unmuted\n", c.written};
    EXPECT_EQ(c.start_unreadable ? recorded_instance_alive(marker, unreadable) : recorded_instance_alive(marker),
              c.alive)
        << c.name;
  }
}

// A release whose unmute failed keeps its marker, so that the next start gives the sound back.
TEST_F(ExamMarkerFile, StaysAfterAReleaseThatCouldNotGiveTheSoundBack) {
  const std::string mine = "pid=" + own_ + "\naudio_initial=unmuted\n";
  write(marker_, mine);
  testing::internal::CaptureStderr();
  release_exam_marker(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[crash_guard] marqueur laissé en place: le son n'a pas pu être rendu\n");
  EXPECT_EQ(read(marker_), mine);
  release_exam_marker(true);
  EXPECT_FALSE(exists(marker_));
}

// The entry's first change of the desktop finds the marker already written, naming this process
// with the sound's state read just before; if the change fails, the marker goes again, unless an
// exam of this process runs on it. Another instance's marker is never touched.
TEST_F(ExamMarkerFile, IsInPlaceBeforeTheDesktopChangesAndGoesWhenTheChangeFails) {
  const std::string other = "pid=" + std::to_string(::getppid()) + "\naudio_initial=muted\n";
  const std::string mine = "pid=" + own_ + "\naudio_initial=unknown\n";  // no sound server to read
  const struct {
    std::string name;
    std::optional<std::string> before;
    ExamMode mode;
    bool change_succeeds;
    std::optional<std::string> during, after;
  } cases[] = {
      {"a change that succeeds", std::nullopt, ExamMode::setup, true, mine, mine},
      {"a change that fails", std::nullopt, ExamMode::setup, false, mine, std::nullopt},
      {"a failed change over an ended exam's marker", "pid=" + gone_pid() + "\naudio_initial=muted\n",
       ExamMode::post_exam, false, mine, std::nullopt},
      {"a failed change while an exam of this process runs", std::nullopt, ExamMode::exam, false, mine, mine},
      {"a change that fails beside another instance's exam", other, ExamMode::setup, false, other, other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Entry entry = enter(c.before, c.mode, c.change_succeeds);
    EXPECT_EQ(entry.during, c.during);
    EXPECT_EQ(entry.audio, AudioInitialState::unreadable);
    EXPECT_EQ(entry.after, c.after);
  }
}

// An entry that finds a marker left owing its sound (by an exit of this process, or a start,
// whose unmute failed) takes that sound's state instead of reading the output, which the earlier
// exam's own mute left off; its exit will unmute, or keep the marker again. A failed change leaves
// such a marker. A running instance's marker, and one recording "muted" or another word, owe this
// entry nothing: it reads the output (unreadable here, which the marker writes "unknown").
TEST_F(ExamMarkerFile, AnEntryTakesTheSoundThatAMarkerLeftBehindStillOwes) {
  const auto marker_of = [](const std::string& pid, std::string_view audio) {
    return "pid=" + pid + "\naudio_initial=" + std::string{audio} + "\n";
  };
  const std::string gone = gone_pid();
  const std::string live = std::to_string(::getppid());
  const std::string read_here = marker_of(own_, "unknown");
  const struct {
    std::string name;
    std::string before;
    bool change_succeeds;
    AudioInitialState audio;
    std::string during;
    std::optional<std::string> after;
  } cases[] = {
      {"this process's, unmuted", marker_of(own_, "unmuted"), true, AudioInitialState::unmuted,
       marker_of(own_, "unmuted"), marker_of(own_, "unmuted")},
      {"this process's, unmuted, a change that fails", marker_of(own_, "unmuted"), false, AudioInitialState::unmuted,
       marker_of(own_, "unmuted"), marker_of(own_, "unmuted")},
      {"this process's, unknown, a change that fails", marker_of(own_, "unknown"), false,
       AudioInitialState::unreadable, read_here, read_here},
      {"an ended process's, unmuted", marker_of(gone, "unmuted"), true, AudioInitialState::unmuted,
       marker_of(own_, "unmuted"), marker_of(own_, "unmuted")},
      {"this process's, muted", marker_of(own_, "muted"), false, AudioInitialState::unreadable, read_here,
       std::nullopt},
      {"this process's, another word", marker_of(own_, "Unmuted"), false, AudioInitialState::unreadable, read_here,
       std::nullopt},
      {"a running instance's, unmuted", marker_of(live, "unmuted"), false, AudioInitialState::unreadable,
       marker_of(live, "unmuted"), marker_of(live, "unmuted")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Entry entry = enter(c.before, ExamMode::setup, c.change_succeeds);
    EXPECT_EQ(entry.audio, c.audio);
    EXPECT_EQ(entry.during, c.during);
    EXPECT_EQ(entry.after, c.after);
  }
}

// What the recovery does with a marker whose process is gone, in its folder or where an earlier
// version left it: restore (the unmute fails here, which shows that it was tried) unless the
// sound was off before, and delete the marker; unless the sound was known to be on, whose marker
// stays for the next start to try again.
TEST_F(ExamMarkerFile, RecoveryRestoresForAGoneProcessAndKeepsTheMarkerOfASoundNotBack) {
  const std::string gone = gone_pid();
  const std::string own = own_;
  const Time long_ago = std::chrono::system_clock::now() - 1h;
  const test::ChildProcess later{test::idle_program(), {"600"}};
  ASSERT_TRUE(later.started());

  constexpr std::string_view restored = "[crash_guard] examen précédent interrompu — restauration de l'état système\n";
  constexpr std::string_view unmute_failed = "[audio] restauration du mute (false) échouée: ";
  const std::string kept_line = std::string{MARKER_KEPT_FOR_SOUND} + "\n";
  struct Case {
    std::string name;
    std::string text;
    bool unmutes;
    bool kept;
    std::optional<Time> written{};
  };
  const Case cases[] = {
      {"unmuted", "pid=" + gone + "\naudio_initial=unmuted\n", true, true},
      {"unmuted, CR LF and blanks", " pid=" + gone + " \r\n\taudio_initial=unmuted\r\n", true, true},
      {"muted", "pid=" + gone + "\naudio_initial=muted\n", false, false},
      {"muted, CR LF and blanks", " pid=" + gone + " \r\n\taudio_initial=muted\r\n", false, false},
      {"unknown", "pid=" + gone + "\naudio_initial=unknown\n", true, false},
      {"another word", "pid=" + gone + "\naudio_initial=Muted\n", true, false},
      {"another word, close to unmuted", "pid=" + gone + "\naudio_initial=Unmuted\n", true, false},
      {"no audio line", "pid=" + gone + "\n", true, false},
      {"this process's own id", "pid=" + own + "\naudio_initial=muted\n", false, false},
      {"a process that took the id since", "pid=" + std::to_string(later.pid()) + "\naudio_initial=muted\n", false,
       false, long_ago},
      {"id 0", "pid=0\naudio_initial=unmuted\n", true, true},
      {"invalid id", "pid=-1\naudio_initial=muted\n", false, false},
      {"id over 32 bits", "pid=4294967296\naudio_initial=unmuted\n", true, true},
      {"no id", "audio_initial=unmuted\n", true, true},
  };
  for (const fs::path& place : {marker_, earlier_marker_}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(place.string() + ", " + c.name);
      fs::remove(marker_);  // a kept one would be recovered too
      fs::remove(earlier_marker_);
      write(place, c.text);
      if (c.written) set_written(place, *c.written);
      const std::string log = recover();
      EXPECT_TRUE(log.starts_with(restored)) << log;
      EXPECT_EQ(log.find(unmute_failed) != std::string::npos, c.unmutes) << log;
      EXPECT_EQ(log.ends_with(kept_line), c.kept) << log;
      EXPECT_EQ(exists(place) ? std::optional{read(place)} : std::nullopt, c.kept ? std::optional{c.text} : std::nullopt);
    }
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
