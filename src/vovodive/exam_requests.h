#pragma once
// What the page asks of the exam session and the heartbeat, once its arguments are read.
#include <optional>
#include <string>

namespace vovodive {

struct ExitExamRequest {
  std::string session_id;
  bool operator==(const ExitExamRequest&) const = default;
};

struct EnterExamRequest {
  std::string session_id;
  std::optional<std::string> session_token;  // absent or null: no token
  bool operator==(const EnterExamRequest&) const = default;
};

struct ArmHeartbeatRequest {
  std::string session_id;
  std::string session_token;
  bool operator==(const ArmHeartbeatRequest&) const = default;
};

}  // namespace vovodive
