// TEMPORARY stand-in on the integration base; replaced by the real mute net.
#include "vovodive/audio_mute.h"

namespace vovodive {

std::atomic<AudioInitialState> audio_initial_state{AudioInitialState::not_captured};

std::expected<void, std::string> start_mute_net() { return std::unexpected(std::string{"not built yet"}); }
void stop_mute_net() {}
void set_system_mute(bool) {}

}  // namespace vovodive
