#pragma once
// The armed exam session: the identifier and secret token that the heartbeat reports under.
// One process-wide slot behind one mutex; readers always work on a copy.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vovodive {

struct HeartbeatConfig {
  std::string session_id;     // 36 characters of hexadecimal digits and '-', case kept
  std::string session_token;  // 32 to 256 ASCII letters and digits; never logged
  bool operator==(const HeartbeatConfig&) const = default;
};

// The configuration, or "invalid_session_id" / "invalid_session_token" (the identifier is
// checked first).
std::expected<HeartbeatConfig, std::string> checked_heartbeat_config(std::string session_id,
                                                                     std::string session_token);

// Replaces whatever the slot holds.
void store_heartbeat_config(HeartbeatConfig config);

// A copy of the armed configuration, or empty when disarmed.
std::optional<HeartbeatConfig> heartbeat_config();

void disarm_heartbeat();

// Disarms only a configuration for another session (compared byte for byte, so letter case
// counts); the same session stays armed.
void disarm_other_session(std::string_view session_id);

}  // namespace vovodive
