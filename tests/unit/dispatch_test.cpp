/*
 * Tests which command names dispatch_command claims and how it answers the window commands for an
 * application without windows. The dispatch helper builds a shell::InvokeCall for the web view
 * "main" whose answer callback appends to a Dispatched record, runs dispatch_command on it and
 * returns what was handled and said. The call lives in an inner block, so it is destroyed before
 * the record is returned, and anything reported through the callback during that destruction is
 * counted too. expect_rejected_with then asks for exactly one failed answer carrying a given JSON
 * string.
 */
#include "lib/dispatch.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vovodive {
namespace {

using Json = nlohmann::json;

// One reply passed to the call's callback: the success flag and the value sent back, which is the
// error text when ok is false.
struct Answer {
  bool ok;
  Json value;
};

// Dispatches one call from the web view "main" of an application without windows and records
// every answer given while the dispatcher runs.
struct Dispatched {
  bool handled;
  std::vector<Answer> answers;
};

// The payload defaults to an empty JSON object, which is what the window commands see when a test
// passes none.
Dispatched dispatch(std::string command, shell::Payload payload = Json::object()) {
  Dispatched result{false, {}};
  {
    shell::InvokeCall call(std::move(command), std::move(payload),
                           shell::WebView{shell::Window{shell::AppHandle{}, "main"}, "main"},
                           [&result](bool ok, const Json& value) {
                             result.answers.push_back({ok, value});
                           });
    result.handled = dispatch_command(call);
    if (!result.handled) {
      // Left for the shell to answer; nothing may have been said yet.
      EXPECT_FALSE(call.answered());
      EXPECT_TRUE(result.answers.empty());
      // An unhandled call returns a fresh empty record, so a test sees handled false with no
      // answers whatever the checks above reported.
      return {false, {}};
    }
  }
  return result;
}

// ASSERT failures return only from this helper, so the calling loop goes on with its next case.
void expect_rejected_with(const Dispatched& dispatched, std::string_view text) {
  ASSERT_TRUE(dispatched.handled);
  ASSERT_EQ(dispatched.answers.size(), 1u);
  EXPECT_FALSE(dispatched.answers[0].ok);
  EXPECT_EQ(dispatched.answers[0].value, Json(text));
}

// Matching is exact: a different case, a blank or newline on either side, a shorter or longer
// name, and the empty name are all left unhandled.
TEST(DispatchNames, OnlyExactNamesAreHandled) {
  for (std::string_view name : {"Focus_window", "FOCUS_WINDOW", "focus_window ", " focus_window",
                                "focus_window\n", "focus", "focus_window_", "Set_capture_allowed",
                                "set_capture_allowed ", "", "unknown_command"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(dispatch(std::string(name)).handled);
  }
}

// A default shell::AppHandle has no window "main", so every body that runs ends in
// "no_main_window", including when the payload carries an unrelated "app" key of any type.
TEST(DispatchWindowCommands, WithoutAMainWindowTheyAnswerNoMainWindow) {
  const struct {
    std::string_view command;
    Json payload;
  } cases[] = {
      {"focus_window", Json::object()},
      // The application is the caller's; an "app" in the payload changes nothing.
      {"focus_window", Json{{"app", "elsewhere"}}},
      {"set_capture_allowed", Json{{"allowed", true}}},
      {"set_capture_allowed", Json{{"allowed", false}, {"app", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload.dump());
    expect_rejected_with(dispatch(std::string(c.command), c.payload), "no_main_window");
  }
}

// Each text has the form "invalid args `allowed` for command `set_capture_allowed`: " plus a
// reason. A payload that is not an object, such as Json(true), reads as the key being absent, and
// a bytes payload gets its own reason.
TEST(DispatchWindowCommands, ArgumentErrorsAnswerBeforeTheBodyRuns) {
  // A body that ran would have answered "no_main_window" instead.
  const struct {
    shell::Payload payload;
    std::string_view text;
  } cases[] = {
      {Json{{"allowed", 1}},
       "invalid args `allowed` for command `set_capture_allowed`: "
       "invalid type: integer `1`, expected a boolean"},
      {Json{{"allowed", nullptr}},
       "invalid args `allowed` for command `set_capture_allowed`: "
       "invalid type: null, expected a boolean"},
      {Json::object(),
       "invalid args `allowed` for command `set_capture_allowed`: "
       "command set_capture_allowed missing required key allowed"},
      {Json(true),
       "invalid args `allowed` for command `set_capture_allowed`: "
       "command set_capture_allowed missing required key allowed"},
      {shell::Bytes{1, 2, 3},
       "invalid args `allowed` for command `set_capture_allowed`: command set_capture_allowed "
       "expected a value for key allowed but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_rejected_with(dispatch("set_capture_allowed", c.payload), c.text);
  }
}

}  // namespace
}  // namespace vovodive
