/*
 * Tests the decoders that turn JSON from the page into command arguments. `describe_json_value`
 * names a value the way the error texts quote it. Each record decoder takes a map or a positional
 * array and returns the record or an exact error string in a `std::expected`. The `read_*`
 * functions take the value under one key ("req" or "allowed") of a `shell::InvokeCall` payload and
 * put the key and the command's name in front of any error. Since errors are compared word for
 * word, the order of checks matters: array elements are checked before a surplus is noticed, and
 * map keys are checked before a field is found missing.
 */
#include "lib/command_args.h"

#include <initializer_list>
#include <string_view>

#include <gtest/gtest.h>

namespace vovodive {
namespace {

TEST(CommandArgsDescribe, NamesEachKindOfValueAsThePageSeesIt) {
  const struct {
    Json value;
    std::string_view description;
  } cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5, "integer `5`"},
      {-5, "integer `-5`"},
      {Json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {1.5, "floating point `1.5`"},
      {"a", "string \"a\""},
      {"say \"hi\" \\ now", "string \"say \\\"hi\\\" \\\\ now\""},
      {"line\nnext\ttab\r\x01", "string \"line\\nnext\\ttab\\r\\u{1}\""},
      {"\xc2\x85 élève", "string \"\\u{85} élève\""},
      {Json::array(), "sequence"},
      {Json::object(), "map"},
  };
  for (const auto& c : cases) {
    // Printing the value's dump shows which case failed.
    EXPECT_EQ(describe_json_value(c.value), c.description) << c.value.dump();
  }
}

// A case holds the JSON text and either the record it must decode to or the exact error text it
// must produce.
template <class Record>
struct DecodeCase {
  std::string_view json;
  std::expected<Record, std::string> expected;
};

// Runs a decoder over every case: it parses the text, decodes it, and compares either the record
// or the error string.
template <class Record>
void expect_decoding(std::expected<Record, std::string> (*decode)(const Json&),
                     std::initializer_list<DecodeCase<Record>> cases) {
  for (const auto& c : cases) {
    // The JSON text is attached to every failure inside this iteration.
    SCOPED_TRACE(c.json);
    const auto decoded = decode(Json::parse(c.json));
    if (c.expected) {
      // ASSERT returns from expect_decoding, so a failed decode is never dereferenced, and the
      // cases after it in the list are not run.
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_TRUE(*decoded == *c.expected);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.expected.error());
    }
  }
}

// Converts into the `std::expected<Record, std::string>` of a case, so each table row can give an
// error in place of a record.
std::unexpected<std::string> error(std::string_view text) {
  return std::unexpected(std::string(text));
}

// Extra keys are ignored, and a null token counts as absent. Blanks and the empty string are kept
// as given. A one-element array leaves the token empty, yet the length error for [] names the
// struct's two elements.
TEST(CommandArgsRecords, EnterExamRequestTakesAnOptionalToken) {
  expect_decoding<EnterExamRequest>(
      enter_exam_request_from_json,
      {
          {R"({"session_id": "a", "extra": 1})", EnterExamRequest{"a", std::nullopt}},
          {R"({"session_id": "a", "session_token": "t"})", EnterExamRequest{"a", "t"}},
          {R"({"session_id": "a", "session_token": null})", EnterExamRequest{"a", std::nullopt}},
          {R"({"session_id": " a\n", "session_token": ""})", EnterExamRequest{" a\n", ""}},
          {R"(["a"])", EnterExamRequest{"a", std::nullopt}},
          {R"(["a", null])", EnterExamRequest{"a", std::nullopt}},
          {R"(["a", "t"])", EnterExamRequest{"a", "t"}},
          {R"([])", error("invalid length 0, expected struct EnterExamRequest with 2 elements")},
          {R"(["a", "b", "c"])", error("invalid length 3, expected fewer elements in array")},
          // Elements are checked before the surplus is noticed.
          {R"(["a", 5, "c"])", error("invalid type: integer `5`, expected a string")},
          {R"([null])", error("invalid type: null, expected a string")},
          {R"({})", error("missing field `session_id`")},
          {R"({"Session_id": "a"})", error("missing field `session_id`")},
          // Type errors are met while visiting keys, before any field is found missing.
          {R"({"session_token": 5})", error("invalid type: integer `5`, expected a string")},
          // Keys are visited in byte order whatever order the page wrote them in.
          {R"({"session_token": 5, "session_id": 7})",
           error("invalid type: integer `7`, expected a string")},
          {R"({"session_id": 1.5})", error("invalid type: floating point `1.5`, expected a string")},
          {R"("a")", error("invalid type: string \"a\", expected struct EnterExamRequest")},
          {R"(true)", error("invalid type: boolean `true`, expected struct EnterExamRequest")},
      });
}

// A session_token in the map is ignored even when it is not a string, but an array may hold only
// the one element.
TEST(CommandArgsRecords, ExitExamRequestTakesExactlyTheSession) {
  expect_decoding<ExitExamRequest>(
      exit_exam_request_from_json,
      {
          {R"({"session_id": "s", "session_token": 5})", ExitExamRequest{"s"}},
          {R"(["s"])", ExitExamRequest{"s"}},
          {R"([])", error("invalid length 0, expected struct ExitExamRequest with 1 element")},
          {R"(["s", "t"])", error("invalid length 2, expected fewer elements in array")},
          {R"({"session_id": null})", error("invalid type: null, expected a string")},
          {R"(5)", error("invalid type: integer `5`, expected struct ExitExamRequest")},
          {R"(null)", error("invalid type: null, expected struct ExitExamRequest")},
      });
}

// Both fields must be present and non-null. The record is built as {session_id, session_token},
// whatever order the map lists them in.
TEST(CommandArgsRecords, ArmHeartbeatRequestRequiresBothFields) {
  expect_decoding<ArmHeartbeatRequest>(
      arm_heartbeat_request_from_json,
      {
          {R"({"session_token": "t", "session_id": "x"})", ArmHeartbeatRequest{"x", "t"}},
          {R"(["x", "t"])", ArmHeartbeatRequest{"x", "t"}},
          {R"({"session_id": "x"})", error("missing field `session_token`")},
          {R"({"session_id": "x", "session_token": null})",
           error("invalid type: null, expected a string")},
          {R"({})", error("missing field `session_id`")},
          {R"(["x"])", error("invalid length 1, expected struct ArmHeartbeatRequest with 2 elements")},
          {R"(["x", null])", error("invalid type: null, expected a string")},
          {R"(["x", "t", "u"])", error("invalid length 3, expected fewer elements in array")},
          {R"(2.0)", error("invalid type: floating point `2.0`, expected struct ArmHeartbeatRequest")},
      });
}

// Each form-specific reader calls the other container "sequence" or "map" in its error, and the
// map reader accepts a plain map.
TEST(CommandArgsRecords, ArrayAndMapReadersRefuseTheOtherForm) {
  EXPECT_EQ(enter_exam_request_from_array(Json::object()).error(),
            "invalid type: map, expected struct EnterExamRequest");
  EXPECT_EQ(arm_heartbeat_request_from_map(Json::array()).error(),
            "invalid type: sequence, expected struct ArmHeartbeatRequest");
  EXPECT_EQ(exit_exam_request_from_map(Json{{"session_id", "s"}}).value(), ExitExamRequest{"s"});
}

// No coercion: 1, "true", null and [true] are all refused.
TEST(CommandArgsAllowed, OnlyABooleanIsAccepted) {
  EXPECT_TRUE(allowed_from_json(true).value());
  EXPECT_FALSE(allowed_from_json(false).value());
  const struct {
    Json value;
    std::string_view error;
  } refused[] = {
      {1, "invalid type: integer `1`, expected a boolean"},
      {"true", "invalid type: string \"true\", expected a boolean"},
      {nullptr, "invalid type: null, expected a boolean"},
      {Json::array({true}), "invalid type: sequence, expected a boolean"},
  };
  for (const auto& c : refused) EXPECT_EQ(allowed_from_json(c.value).error(), c.error);
}

// Calls as the shell hands them over; the answer is irrelevant to the readers.
shell::InvokeCall call(std::string command, shell::Payload payload) {
  // Only the command name and the payload matter to the readers; the window and webview labels are
  // fixed, and the reply callback drops whatever it gets.
  return shell::InvokeCall(std::move(command), std::move(payload),
                           shell::WebView{shell::Window{shell::AppHandle{}, "main"}, "main"},
                           [](bool, const Json&) {});
}

// A missing key, an array payload (even one wrapping the key), a bytes payload, a key in another
// case ("REQ") and a failing nested decode all get the same "invalid args `req` for command ..."
// prefix, with the command's name taken from the call.
TEST(CommandArgsReaders, ArgumentErrorsNameTheKeyAndTheCommand) {
  const struct {
    std::string_view command;
    shell::Payload payload;
    std::string_view error;
  } cases[] = {
      {"enter_exam_mode", Json::object(),
       "invalid args `req` for command `enter_exam_mode`: "
       "command enter_exam_mode missing required key req"},
      {"enter_exam_mode", Json::array({Json{{"req", "a"}}}),
       "invalid args `req` for command `enter_exam_mode`: "
       "command enter_exam_mode missing required key req"},
      {"enter_exam_mode", shell::Bytes{0x7b, 0x7d},
       "invalid args `req` for command `enter_exam_mode`: command enter_exam_mode expected a "
       "value for key req but the IPC call used a bytes payload"},
      {"enter_exam_mode", Json{{"REQ", {{"session_id", "a"}}}},
       "invalid args `req` for command `enter_exam_mode`: "
       "command enter_exam_mode missing required key req"},
      {"enter_exam_mode", Json{{"req", Json::array()}},
       "invalid args `req` for command `enter_exam_mode`: "
       "invalid length 0, expected struct EnterExamRequest with 2 elements"},
  };
  for (const auto& c : cases) {
    const auto read = read_enter_exam_request(call(std::string(c.command), c.payload));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.error);
  }

  // The other readers build the prefix from their own key and command name.
  EXPECT_EQ(read_exit_exam_request(call("exit_exam_mode", Json{{"req", 5}})).error(),
            "invalid args `req` for command `exit_exam_mode`: "
            "invalid type: integer `5`, expected struct ExitExamRequest");
  EXPECT_EQ(read_arm_heartbeat_request(
                call("arm_native_heartbeat", Json{{"req", {{"session_id", "x"}}}}))
                .error(),
            "invalid args `req` for command `arm_native_heartbeat`: missing field `session_token`");
  EXPECT_EQ(read_allowed(call("set_capture_allowed", Json{{"allowed", 1}})).error(),
            "invalid args `allowed` for command `set_capture_allowed`: "
            "invalid type: integer `1`, expected a boolean");
}

// One payload holds every key at once, and each reader takes only its own. The exit reader ignores
// session_token, and "app" is read by none.
TEST(CommandArgsReaders, ReadTheValueUnderItsKeyAndIgnoreTheRest) {
  const Json payload = {{"req", {{"session_id", "s"}, {"session_token", "t"}}},
                        {"app", "other"},
                        {"allowed", false}};
  // The parentheses keep the comma inside the brace list from splitting the macro's arguments; the
  // one-field ExitExamRequest{"s"} needs none.
  EXPECT_EQ(read_enter_exam_request(call("enter_exam_mode", payload)).value(),
            (EnterExamRequest{"s", "t"}));
  EXPECT_EQ(read_exit_exam_request(call("exit_exam_mode", payload)).value(), ExitExamRequest{"s"});
  EXPECT_EQ(read_arm_heartbeat_request(call("arm_native_heartbeat", payload)).value(),
            (ArmHeartbeatRequest{"s", "t"}));
  // The value under "allowed" is false, so the reader succeeds with false.
  EXPECT_FALSE(read_allowed(call("set_capture_allowed", payload)).value());
}

}  // namespace
}  // namespace vovodive
