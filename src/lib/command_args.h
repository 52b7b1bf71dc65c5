#pragma once
// The readers of the page commands' argument records. The error texts are the ones the
// page has always seen for a malformed argument, so they are kept byte for byte.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shell.h"
#include "vovodive/exam_requests.h"

namespace vovodive {

using Json = nlohmann::json;

// The value found, in the words of the error texts: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// Readers by key: the value under "req" (or "allowed") of the call, decoded. The error is the
// whole argument error, lookup failures included, ready to be sent to the page.
std::expected<ExitExamRequest, std::string> read_exit_exam_request(const shell::InvokeCall& call);
std::expected<EnterExamRequest, std::string> read_enter_exam_request(const shell::InvokeCall& call);
std::expected<ArmHeartbeatRequest, std::string> read_arm_heartbeat_request(
    const shell::InvokeCall& call);
std::expected<bool, std::string> read_allowed(const shell::InvokeCall& call);

// Decoding of one JSON value; the error is the reader's own text, without the argument context.
std::expected<ExitExamRequest, std::string> exit_exam_request_from_json(const Json& value);
std::expected<EnterExamRequest, std::string> enter_exam_request_from_json(const Json& value);
std::expected<ArmHeartbeatRequest, std::string> arm_heartbeat_request_from_json(const Json& value);
std::expected<bool, std::string> allowed_from_json(const Json& value);

// The two forms of a record: an array by position, an object by field name.
std::expected<ExitExamRequest, std::string> exit_exam_request_from_array(const Json& array);
std::expected<ExitExamRequest, std::string> exit_exam_request_from_map(const Json& object);
std::expected<EnterExamRequest, std::string> enter_exam_request_from_array(const Json& array);
std::expected<EnterExamRequest, std::string> enter_exam_request_from_map(const Json& object);
std::expected<ArmHeartbeatRequest, std::string> arm_heartbeat_request_from_array(
    const Json& array);
std::expected<ArmHeartbeatRequest, std::string> arm_heartbeat_request_from_map(
    const Json& object);

// How the texts name each record: "struct ExitExamRequest" and so on.
std::string expecting_exit_exam_request();
std::string expecting_enter_exam_request();
std::string expecting_arm_heartbeat_request();

}  // namespace vovodive
