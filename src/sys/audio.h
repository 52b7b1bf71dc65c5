#pragma once
// The mute switch of the default audio output, looked up anew for every call so that a change of
// the default device is followed. Windows: Core Audio, the default render endpoint of the console
// role. Linux: the default sink of the PulseAudio server (a PipeWire desktop serves it too, through
// its PulseAudio service), every call bounded in time.
#include <expected>
#include <string>

namespace vovodive::sys {

// Windows: the calling thread in COM's multithreaded apartment while this lives, left only when
// entering succeeded (a thread already in a single-threaded apartment stays there and the calls
// run in it). The calls below need one on their thread. Linux: while this lives, the calls on
// the thread share one connection to the sound server, made anew after a failed call and closed
// when the thread's outermost apartment ends.
struct AudioApartment {
  AudioApartment();
  ~AudioApartment();
  AudioApartment(const AudioApartment&) = delete;
  AudioApartment& operator=(const AudioApartment&) = delete;
  bool entered = false;
};

// Whether the output is muted; the error is the system's text.
std::expected<bool, std::string> output_muted();

std::expected<void, std::string> set_output_muted(bool muted);

}  // namespace vovodive::sys
