#pragma once
// The mute net: while an exam runs, the thread "audio-mute" holds the default audio output
// muted, re-muting it every 750 ms; every release gives the sound back unless the output was
// already muted when the net started.
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

namespace vovodive {

// The output's mute state found when the net started.
enum class AudioInitialState : std::uint8_t { not_captured = 0, unmuted = 1, muted = 2, unreadable = 3 };

// Cleared by each exam entry, captured by it before it changes the desktop (or else by the
// net's start), so that the crash marker holds it from the start; or taken from a marker that an
// earlier exam left owing its sound.
extern std::atomic<AudioInitialState> audio_initial_state;

// Reads the output's state into audio_initial_state unless it was captured since the last entry.
void capture_audio_initial_state();

// Starts the net (stopping one that runs); the error is "spawn audio-mute: {}".
std::expected<void, std::string> start_mute_net();

// Stops the net, waiting for it at most 1.5 s, and unmutes unless the output was muted before.
// False when that unmute was due and failed: the sound is not back.
bool stop_mute_net();

// Mutes or unmutes the default output; a failure is logged, and answered false.
bool set_system_mute(bool mute);

}  // namespace vovodive
