#include "vovodive/audio_mute.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "sys/audio.h"
#include "util/channel.h"
#include "util/log.h"
#include "util/threads.h"
#include "vovodive/exam_mode.h"

namespace vovodive {

std::atomic<AudioInitialState> audio_initial_state{AudioInitialState::not_captured};

namespace {

using namespace std::chrono_literals;

// A mute undone by hand or by another program lasts at most this long.
constexpr auto MUTE_TICK = 750ms;
constexpr auto STOP_WAIT = 1500ms;

// A running net seen from its owner. Dropping it closes the stop channel, which ends the thread.
struct MuteNet {
  channel::Sender stop;
  channel::Receiver done;
};

// The lock only covers taking a net out or putting one in: never a wait, an audio call or the
// closing of a channel.
std::mutex mute_net_mutex;
std::optional<MuteNet> mute_net_slot;

std::optional<MuteNet> take_mute_net() {
  std::lock_guard lock{mute_net_mutex};
  return std::exchange(mute_net_slot, std::nullopt);
}

// Answers the net it replaced, if a concurrent start stored one meanwhile.
std::optional<MuteNet> store_mute_net(MuteNet net) {
  std::lock_guard lock{mute_net_mutex};
  return std::exchange(mute_net_slot, std::move(net));
}

// Each read and write enters COM around itself, whatever thread it runs on.
AudioInitialState read_system_mute() {
  const sys::AudioApartment apartment;
  const auto muted = sys::output_muted();
  if (!muted) return AudioInitialState::unreadable;
  return *muted ? AudioInitialState::muted : AudioInitialState::unmuted;
}

std::expected<void, std::string> write_system_mute(bool mute) {
  const sys::AudioApartment apartment;
  return sys::set_output_muted(mute);
}

// The sound comes back unless it was off before the net started, or was never looked at.
bool release_unmutes() {
  const AudioInitialState state = audio_initial_state.load();
  return state == AudioInitialState::unmuted || state == AudioInitialState::unreadable;
}

void mute_loop(channel::Receiver& stop) {
  while (exam_mode.load() == ExamMode::exam) {
    if (auto muted = sys::set_output_muted(true); !muted) eprint_line("[audio] mute failed: " + muted.error());
    // A stop, or the owner gone, ends the loop at once.
    if (stop.wait_for(MUTE_TICK) != channel::Received::timed_out) return;
  }
}

void audio_mute_thread(channel::Receiver stop, channel::Sender done) {
  {
    const sys::AudioApartment apartment;  // for the whole loop
    mute_loop(stop);
  }
  if (release_unmutes()) set_system_mute(false);
  (void)done.send();  // nobody may be waiting any more
}

// The channel ends that the thread owns; std::function needs something it can copy.
struct ThreadEnds {
  channel::Receiver stop;
  channel::Sender done;
};

}  // namespace

bool set_system_mute(bool mute) {
  auto written = write_system_mute(mute);
  if (!written)
    eprint_line(std::string{"[audio] restauration du mute ("} + (mute ? "true" : "false") + ") échouée: " + written.error());
  return written.has_value();
}

void capture_audio_initial_state() {
  if (audio_initial_state.load() == AudioInitialState::not_captured) audio_initial_state.store(read_system_mute());
}

std::expected<void, std::string> start_mute_net() {
  if (std::optional<MuteNet> previous = take_mute_net()) {
    previous->stop.close();
    (void)previous->done.wait_for(STOP_WAIT);
  }

  capture_audio_initial_state();

  auto [stop_sender, stop_receiver] = channel::make_channel();
  auto [done_sender, done_receiver] = channel::make_channel();
  auto ends = std::make_shared<ThreadEnds>(ThreadEnds{std::move(stop_receiver), std::move(done_sender)});
  auto started = threads::spawn_detached("audio-mute", 0, [ends] {
    ThreadEnds own = std::move(*ends);
    audio_mute_thread(std::move(own.stop), std::move(own.done));
  });
  if (!started) return std::unexpected("spawn audio-mute: " + started.error());

  // A net stored meanwhile by a concurrent start is dropped, which stops it without a wait.
  (void)store_mute_net(MuteNet{std::move(stop_sender), std::move(done_receiver)});
  return {};
}

bool stop_mute_net() {
  if (std::optional<MuteNet> net = take_mute_net()) {
    net->stop.close();
    if (net->done.wait_for(STOP_WAIT) == channel::Received::timed_out)
      eprint_line("[audio] filet de mute non terminé à temps — unmute forcé");
  }
  // Also after the thread's own unmute, and with no net at all: the release is what counts.
  return !release_unmutes() || set_system_mute(false);
}

}  // namespace vovodive
