// A page call settles exactly once, whatever the handler does with it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shell/shell.h"

namespace shell {
namespace {

// Keeps each settlement the call's callback receives, so a test can count how often one call was
// answered and with which outcome.
struct Answer {
  bool ok;
  Json value;
};

// The callback appends to answers by reference, so the vector must outlive the call, which may
// still settle when it is destroyed.
InvokeCall make_call(std::vector<Answer>& answers) {
  return InvokeCall{"focus_window", Json::object(), WebView{Window{AppHandle{}, "main"}, "main"},
                    [&answers](bool ok, const Json& value) { answers.push_back({ok, value}); }};
}

TEST(InvokeCall, AnswersOnlyOnce) {
  std::vector<Answer> answers;
  {
    InvokeCall call = make_call(answers);
    call.resolve(nullptr);
    call.reject("late");
    EXPECT_TRUE(call.answered());
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
}

TEST(InvokeCall, AnUnansweredCallSettlesWithAnErrorAndAMovedOneAnswersOnce) {
  std::vector<Answer> answers;
  {
    InvokeCall call = make_call(answers);
    // Both destructors run at scope end, yet only one answer is expected: the error naming the
    // command.
    InvokeCall moved{std::move(call)};
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].value, "command focus_window was not answered");
}

}  // namespace
}  // namespace shell
