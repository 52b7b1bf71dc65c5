// The exam marker on Windows: made only where nothing stands, read back, and the start-up
// recovery's decisions against real processes, seen through the lines it writes. The recovery
// shows the taskbar, hence the desktop's lock; the tray is put back as it was.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sys/processes.h"
#include "sys/user_files.h"
#include "sys/windows/handle.h"
#include "test_support.h"
#include "vovodive/audio_mute.h"
#include "vovodive/crash_guard.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;

std::string logged_by(void (*step)()) {
  testing::internal::CaptureStderr();
  step();
  return testing::internal::GetCapturedStderr();
}

// The user's temporary folder is one of the test's own (GetTempPath reads TMP first).
class ExamMarker : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* tmp = std::getenv("TMP")) saved_tmp_ = tmp;
    test::set_env("TMP", folder_.path().string());
    ASSERT_EQ(exam_marker_path(), marker_);
  }
  void TearDown() override {
    test::set_env("TMP", saved_tmp_);
    audio_initial_state.store(saved_audio_);
    if (tray_) ShowWindow(tray_, tray_was_visible_ ? SW_SHOW : SW_HIDE);
  }

  static std::string read(const fs::path& file) { return sys::read_own_file(file).value_or("(unreadable)"); }
  void write(const std::string& text) {
    (void)sys::remove_file(marker_);
    ASSERT_TRUE(sys::create_new_file(marker_, text));
  }

  test::TempFolder folder_{"marker-test"};
  const fs::path marker_ = folder_.path() / "quorvexal-lockdown-exam.marker";

 private:
  std::optional<std::string> saved_tmp_;
  AudioInitialState saved_audio_ = audio_initial_state.load();
  HWND tray_ = FindWindowA("Shell_TrayWnd", nullptr);
  bool tray_was_visible_ = tray_ && IsWindowVisible(tray_);
};

// The processes a marker may name: one that runs for the whole test, one that has ended.
struct MarkerProcesses {
  test::ChildProcess running{test::idle_program(), {"600"}};
  test::ChildProcess ended{test::idle_program(), {"0"}};
  // Both started, and the ended one exited on its own.
  bool ready() { return running.started() && ended.started() && !ended.wait_for_end(); }
};

TEST_F(ExamMarker, IsMadeOnlyWhereNothingStands) {
  ASSERT_TRUE(sys::create_new_file(marker_, "first\n"));
  const auto second = sys::create_new_file(marker_, "second\n");
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().ends_with("(0x80070050)")) << second.error();  // ERROR_FILE_EXISTS
  EXPECT_EQ(read(marker_), "first\n");

  // A folder in its place counts as something standing there too.
  ASSERT_TRUE(sys::remove_file(marker_).value_or(false));
  fs::create_directory(marker_);
  EXPECT_FALSE(sys::create_new_file(marker_, "third\n"));
  EXPECT_TRUE(fs::is_directory(marker_));
}

TEST_F(ExamMarker, IsWrittenWithThisProcessAndReplacesAnOldOne) {
  write("pid=0\naudio_initial=unmuted\nold\n");
  audio_initial_state.store(AudioInitialState::muted);
  EXPECT_EQ(logged_by(write_exam_marker), "");
  EXPECT_EQ(read(marker_), "pid=" + std::to_string(GetCurrentProcessId()) + "\naudio_initial=muted\n");

  delete_exam_marker();
  EXPECT_FALSE(fs::exists(marker_));
  EXPECT_EQ(logged_by(delete_exam_marker), "");  // nothing there: nothing to say
}

// The marker belongs to the instance it names: a running process's marker is neither replaced by
// a write nor deleted by a release; this process's own is deleted, an ended one's replaced.
TEST_F(ExamMarker, BelongsToTheInstanceItNames) {
  MarkerProcesses processes;
  ASSERT_TRUE(processes.ready());
  const auto& running = processes.running;
  const auto& ended = processes.ended;
  const std::string own = std::to_string(GetCurrentProcessId());
  audio_initial_state.store(AudioInitialState::unmuted);
  const std::string mine = "pid=" + own + "\naudio_initial=unmuted\n";
  const struct {
    const char* name;
    std::uint32_t pid;
    bool replaced;
    bool deleted;
  } cases[] = {
      {"running", running.pid(), false, false},
      {"ended", ended.pid(), true, false},
      {"this process", GetCurrentProcessId(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "pid=" + std::to_string(c.pid) + "\r\naudio_initial=muted\r\n";
    write(text);
    const std::string log = logged_by(write_exam_marker);
    if (c.replaced) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(read(marker_), mine);
    } else {
      EXPECT_EQ(log, "[crash_guard] marqueur non écrit: le marqueur appartient à une autre instance en examen (pid " +
                         std::to_string(c.pid) + ")\n");
      EXPECT_EQ(read(marker_), text);
    }
    write(text);
    delete_exam_marker();
    EXPECT_EQ(!fs::exists(marker_), c.deleted);
  }
}

// The owner rule against a real child: the marker is the child's only if the child started no
// later than the marker was last written. A running child that started after it (its id reused,
// as after a reboot) does not hold it: the recovery restores and deletes it, and a write replaces
// it.
TEST_F(ExamMarker, BelongsToAProcessThatStartedBeforeItWasLastWritten) {
  FILETIME before_start{};
  GetSystemTimeAsFileTime(&before_start);
  MarkerProcesses processes;
  ASSERT_TRUE(processes.ready());
  FILETIME after_start{};
  GetSystemTimeAsFileTime(&after_start);
  const auto minute_before = [](FILETIME time) {
    ULARGE_INTEGER intervals{{time.dwLowDateTime, time.dwHighDateTime}};
    intervals.QuadPart -= 60ull * 10'000'000;
    return FILETIME{intervals.LowPart, intervals.HighPart};
  };

  constexpr std::string_view restored = "[crash_guard] examen précédent interrompu — restauration de l'état système\n";
  constexpr std::string_view left = "[crash_guard] une autre instance est en examen — marqueur laissé en place\n";
  const std::string own = std::to_string(GetCurrentProcessId());
  audio_initial_state.store(AudioInitialState::unmuted);
  const struct {
    const char* name;
    std::uint32_t pid;
    FILETIME written;
    bool alive;
  } cases[] = {
      {"running, written after it started", processes.running.pid(), after_start, true},
      {"running, written a minute before it started", processes.running.pid(), minute_before(before_start), false},
      {"ended", processes.ended.pid(), after_start, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "pid=" + std::to_string(c.pid) + "\r\naudio_initial=muted\r\n";
    const auto put = [&] {
      write(text);
      const sys::Handle file(CreateFileW(marker_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(file.valid());
      ASSERT_TRUE(SetFileTime(file.handle, nullptr, nullptr, &c.written));
    };
    put();
    const auto marker = read_marker(marker_);
    ASSERT_TRUE(marker && marker->written);
    EXPECT_EQ(recorded_instance_alive(*marker), c.alive);

    const std::string recovery = logged_by(recover_interrupted_exam);
    EXPECT_TRUE(recovery.starts_with(c.alive ? left : restored)) << recovery;
    EXPECT_EQ(fs::exists(marker_), c.alive);

    put();
    const std::string write_log = logged_by(write_exam_marker);
    EXPECT_EQ(read(marker_), c.alive ? text : "pid=" + own + "\naudio_initial=unmuted\n") << write_log;
  }
}

// A real folder in the marker's place is not a link: DeleteFileW is the call for it, which
// refuses it, so the write fails and the folder stays.
TEST_F(ExamMarker, ARealFolderInItsPlaceStays) {
  fs::create_directory(marker_);
  const std::string log = logged_by(write_exam_marker);
  EXPECT_TRUE(log.starts_with("[crash_guard] marqueur non écrit: ")) << log;
  EXPECT_EQ(logged_by(recover_interrupted_exam), "");
  EXPECT_TRUE(fs::is_directory(marker_));
}

TEST(ProcessAlive, TellsARunningChildFromAnEndedOne) {
  test::ChildProcess child{test::idle_program(), {"600"}};
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(sys::process_alive(child.pid()));
  ASSERT_TRUE(sys::terminate_process(child.pid()));
  child.wait_for_end();  // its last handle closed, as for an exam's process that died
  EXPECT_FALSE(sys::process_alive(child.pid()));

  EXPECT_TRUE(sys::process_alive(GetCurrentProcessId()));
  EXPECT_FALSE(sys::process_alive(0));  // the idle pseudo-process cannot be opened
}

// What the recovery does by the marker's process: a running one is another instance in its exam
// (the marker stays); one that has ended, id 0 or this process's own id cannot be (the desktop is
// restored and the marker deleted). The unmute fails with no sound device here, which shows that
// it was tried; the sound stays off when it was off before the exam. A sound known to have been on
// is not back, so its marker stays for the next start; an unknown one's goes all the same.
TEST_F(ExamMarker, RecoveryRestoresUnlessTheMarkersProcessRuns) {
  MarkerProcesses processes;
  ASSERT_TRUE(processes.ready());
  const auto& running = processes.running;
  const auto& ended = processes.ended;

  constexpr std::string_view restored = "[crash_guard] examen précédent interrompu — restauration de l'état système\n";
  constexpr std::string_view unmute_failed = "[audio] restauration du mute (false) échouée: ";
  constexpr std::string_view left = "[crash_guard] une autre instance est en examen — marqueur laissé en place\n";
  const struct {
    const char* name;
    std::uint32_t pid;
    const char* audio;
    bool restores;
    bool unmutes;
    bool kept;
  } cases[] = {
      {"ended, unmuted", ended.pid(), "unmuted", true, true, true},
      {"ended, unknown", ended.pid(), "unknown", true, true, false},
      {"ended, muted", ended.pid(), "muted", true, false, false},
      {"id 0", 0, "unmuted", true, true, true},
      {"this process's own id", GetCurrentProcessId(), "muted", true, false, false},
      {"running", running.pid(), "unmuted", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "pid=" + std::to_string(c.pid) + "\r\naudio_initial=" + c.audio + "\r\n";
    write(text);
    const std::string log = logged_by(recover_interrupted_exam);
    if (c.restores) {
      EXPECT_TRUE(log.starts_with(restored)) << log;
      EXPECT_EQ(log.find(unmute_failed) != std::string::npos, c.unmutes) << log;
      EXPECT_EQ(log.ends_with(std::string{MARKER_KEPT_FOR_SOUND} + "\n"), c.kept) << log;
    } else {
      EXPECT_EQ(log, left);
    }
    EXPECT_EQ(fs::exists(marker_) ? read(marker_) : "(none)", c.kept ? text : "(none)");
  }
}

// A marker that is a link to another file is neither written through nor read. Wine's
// CreateSymbolicLinkW answers success and makes nothing, so there this refusal cannot be shown.
TEST_F(ExamMarker, ALinkInItsPlaceIsRefused) {
  const fs::path target = folder_.path() / "target";
  ASSERT_TRUE(sys::create_new_file(target, "mine\n"));
  if (!CreateSymbolicLinkW(marker_.c_str(), target.c_str(), 0)) GTEST_SKIP() << "no right to make links";
  if (!sys::is_symbolic_link(marker_).value_or(false))
    GTEST_SKIP() << "Wine: CreateSymbolicLinkW made no link";

  EXPECT_EQ(logged_by(write_exam_marker), "[crash_guard] marqueur non écrit: le marqueur est un lien symbolique\n");
  EXPECT_EQ(logged_by(recover_interrupted_exam), "[crash_guard] marqueur refusé: lien symbolique\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
  EXPECT_EQ(read(target), "mine\n");
}

// A junction: a folder whose reparse point sends every access to `target`.
bool make_junction(const fs::path& junction, const fs::path& target) {
  if (!CreateDirectoryW(junction.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const std::wstring print = target.wstring();
  const auto bytes = [](const std::wstring& text) { return static_cast<WORD>(text.size() * sizeof(wchar_t)); };
  // The mount point's reparse data: tag, length, reserved, then the two names' offsets and
  // lengths, then both names, each ended by a zero.
  std::vector<std::uint8_t> data(8 + 8 + bytes(substitute) + 2 + bytes(print) + 2);
  const auto put16 = [&](std::size_t at, WORD value) { std::memcpy(data.data() + at, &value, sizeof value); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, sizeof tag);
  put16(4, static_cast<WORD>(data.size() - 8));
  put16(8, 0);
  put16(10, bytes(substitute));
  put16(12, static_cast<WORD>(bytes(substitute) + 2));
  put16(14, bytes(print));
  std::memcpy(data.data() + 16, substitute.c_str(), bytes(substitute));
  std::memcpy(data.data() + 16 + bytes(substitute) + 2, print.c_str(), bytes(print));
  const HANDLE folder = CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                    nullptr, 0, &returned, nullptr);
  CloseHandle(folder);
  return made;
}

// A link to a folder in the marker's place is removed with RemoveDirectoryW, which DeleteFileW
// cannot do, and what it points to stays: at start-up the link is refused and removed, so that the
// next exam has its marker again. Wine makes no junction, so there this cannot be shown; the
// choice of the call is the unit test MarkerEntry.IsALinkAndIsRemovedByTheCallThatFitsItsKind.
TEST_F(ExamMarker, AFolderLinkInItsPlaceIsRemovedWithoutItsTarget) {
  const fs::path target = folder_.path() / "target";
  fs::create_directory(target);
  ASSERT_TRUE(sys::create_new_file(target / "kept", "mine\n"));
  if (!make_junction(marker_, target)) {
    const DWORD error = GetLastError();
    std::error_code ignored;
    fs::remove(marker_, ignored);
    GTEST_SKIP() << "Wine: no junction can be made (error " << error << ")";
  }
  ASSERT_TRUE(sys::is_symbolic_link(marker_).value_or(false));

  EXPECT_EQ(logged_by(recover_interrupted_exam), "[crash_guard] marqueur refusé: lien symbolique\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
  EXPECT_EQ(read(target / "kept"), "mine\n");
  EXPECT_EQ(logged_by(write_exam_marker), "");
  EXPECT_TRUE(fs::is_regular_file(marker_));
}

}  // namespace
}  // namespace vovodive
