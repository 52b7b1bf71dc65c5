#include "vovodive/native_heartbeat/config.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace vovodive {
namespace {

constexpr std::size_t SESSION_ID_LENGTH = 36;
constexpr std::size_t TOKEN_MIN_LENGTH = 32;
constexpr std::size_t TOKEN_MAX_LENGTH = 256;

// Plain byte tests: the locale-dependent classifiers could let other bytes through.
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_letter_or_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The hyphens' positions are left to the server: any mix of the allowed characters passes.
bool valid_session_id(std::string_view id) {
  return id.size() == SESSION_ID_LENGTH &&
         std::ranges::all_of(id, [](char c) { return c == '-' || is_hex_digit(c); });
}

// Letters and digits only, so the token can travel in a header without any escaping.
bool valid_session_token(std::string_view token) {
  return token.size() >= TOKEN_MIN_LENGTH && token.size() <= TOKEN_MAX_LENGTH &&
         std::ranges::all_of(token, is_letter_or_digit);
}

std::mutex slot_mutex;
std::optional<HeartbeatConfig> heartbeat_config_slot;

}  // namespace

std::expected<HeartbeatConfig, std::string> checked_heartbeat_config(std::string session_id,
                                                                     std::string session_token) {
  if (!valid_session_id(session_id)) return std::unexpected("invalid_session_id");
  if (!valid_session_token(session_token)) return std::unexpected("invalid_session_token");
  return HeartbeatConfig{std::move(session_id), std::move(session_token)};
}

void store_heartbeat_config(HeartbeatConfig config) {
  std::lock_guard lock{slot_mutex};
  heartbeat_config_slot = std::move(config);
}

std::optional<HeartbeatConfig> heartbeat_config() {
  std::lock_guard lock{slot_mutex};
  return heartbeat_config_slot;
}

void disarm_heartbeat() {
  std::lock_guard lock{slot_mutex};
  heartbeat_config_slot.reset();
}

void disarm_other_session(std::string_view session_id) {
  std::lock_guard lock{slot_mutex};
  if (heartbeat_config_slot && heartbeat_config_slot->session_id != session_id) {
    heartbeat_config_slot.reset();
  }
}

}  // namespace vovodive
