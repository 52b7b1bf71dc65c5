#pragma once
// What the exam server's answer on versions means for this program, and the line that says so.
#include <expected>
#include <string>

#include "util/http.h"

namespace vovodive {

struct UpdateVerdict {
  bool blocked = false;
  std::string log_line;
};

// Every failure on the way, from the client to the body, leaves the program usable.
UpdateVerdict judge_latest_version(const std::expected<http::Response, http::Failure>& answer);

}  // namespace vovodive
