// The default audio output through Core Audio, in a world with no sound device: the lookup of
// the default endpoint fails with ERROR_NOT_FOUND (0x80070490), and each caller's error path
// shows. (Where Wine has a device, a mute set through one IAudioEndpointVolume is not seen
// through a fresh lookup, so the mute itself could not be shown there either.)
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sys/audio.h"
#include "test_support.h"
#include "vovodive/audio_mute.h"
#include "vovodive/exam_mode.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NOT_FOUND = "(0x80070490)";
constexpr std::string_view LOOKUP_FAILED = "GetDefaultAudioEndpoint: ";

bool lookup_failure(std::string_view error) { return error.starts_with(LOOKUP_FAILED) && error.ends_with(NOT_FOUND); }

TEST(OutputMute, ReadAndWriteAnswerTheFailedLookup) {
  const sys::AudioApartment apartment;
  ASSERT_TRUE(apartment.entered);
  const auto muted = sys::output_muted();
  ASSERT_FALSE(muted) << "the test world has a sound device";
  EXPECT_TRUE(lookup_failure(muted.error())) << muted.error();
  for (const bool mute : {true, false}) {
    const auto written = sys::set_output_muted(mute);
    ASSERT_FALSE(written);
    EXPECT_TRUE(lookup_failure(written.error())) << written.error();
  }
}

// Standard error goes to a file while this lives, readable meanwhile: the mute net writes from
// its own thread, and the test waits for its lines.
class StandardErrorFile {
 public:
  explicit StandardErrorFile(const fs::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = _dup(_fileno(stderr));
    if (FILE* opened = _wfopen(file.c_str(), L"wb")) {
      _dup2(_fileno(opened), _fileno(stderr));
      std::fclose(opened);
    }
  }
  StandardErrorFile(const StandardErrorFile&) = delete;
  StandardErrorFile& operator=(const StandardErrorFile&) = delete;
  ~StandardErrorFile() {
    std::fflush(stderr);
    _dup2(saved_, _fileno(stderr));
    _close(saved_);
  }

  // The lines that start with the prefix, without it.
  std::vector<std::string> lines_after(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : test::file_lines(file_))
      if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    return found;
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

// An exam's mute net, from a state not yet captured; the mode and state put back at the end.
class MuteNet : public testing::Test {
 protected:
  void SetUp() override {
    exam_mode.store(ExamMode::exam);
    audio_initial_state.store(AudioInitialState::not_captured);
  }
  // A net that a failed test left running is stopped, without a release of its own.
  void TearDown() override {
    exam_mode.store(saved_mode_);
    audio_initial_state.store(saved_audio_);
    stop_mute_net();
  }

  test::TempFolder folder_{"mute-net"};

 private:
  ExamMode saved_mode_ = exam_mode.load();
  AudioInitialState saved_audio_ = audio_initial_state.load();
};

// The starting state is unreadable, so the release unmutes; every tick logs its failure and the
// net goes on ticking.
TEST_F(MuteNet, LogsEachFailedTickAndUnmutesOnRelease) {
  constexpr std::string_view tick_failed = "[audio] mute failed: ";
  constexpr std::string_view unmute_failed = "[audio] restauration du mute (false) échouée: ";
  const StandardErrorFile log{folder_.path() / "stderr.txt"};
  ASSERT_TRUE(start_mute_net());
  EXPECT_EQ(audio_initial_state.load(), AudioInitialState::unreadable);
  EXPECT_TRUE(test::eventually([&] { return log.lines_after(tick_failed).size() >= 2; }));
  stop_mute_net();

  const auto ticks = log.lines_after(tick_failed);
  const auto unmutes = log.lines_after(unmute_failed);
  EXPECT_GE(ticks.size(), 2u);
  EXPECT_GE(unmutes.size(), 1u);
  for (const auto* errors : {&ticks, &unmutes})
    for (const std::string& error : *errors) EXPECT_TRUE(lookup_failure(error)) << error;
}

}  // namespace
}  // namespace vovodive
