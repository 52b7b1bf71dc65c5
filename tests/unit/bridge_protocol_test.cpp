/*
 * Tests for the bridge's message handling. parse_request reads the envelope a page sends: the
 * command name, the page URL, and the arguments kept as text in either payload or bytes form.
 * decode_payload turns that text into JSON or a byte list within depth and range limits. The
 * event-name check and the reply text are covered too. Every refusal starts with the same "invalid
 * bridge message: " prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge_protocol.h"

namespace shell::bridge {
namespace {

// For example, nested(3) gives [[[]]]: three arrays with no other content, so depth is the only
// thing under test.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BridgeRequest, ReadsTheEnvelopeAndKeepsTheArgumentsAsText) {
  auto json = parse_request(R"({"cmd":"focus_window","url":"https://a/","payload":"{\"x\":[1]}"})");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(json->command, "focus_window");
  EXPECT_EQ(json->page_url, "https://a/");
  EXPECT_EQ(json->payload, R"({"x":[1]})");
  EXPECT_EQ(json->form, PayloadForm::json);

  auto bytes = parse_request(R"({"cmd":"c","url":"u","bytes":"[0,255,7]"})");
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->payload, "[0,255,7]");
  EXPECT_EQ(bytes->form, PayloadForm::bytes);

  // With neither payload nor bytes present, payload is empty text. decode_payload reads empty json
  // text as an empty object.
  auto none = parse_request(R"({"cmd":"c","url":"u"})");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->payload, "");

  // A name with a lone surrogate is still a name, the surrogate read as U+FFFD.
  auto odd = parse_request(R"({"cmd":"focus\ud800","url":"u"})");
  ASSERT_TRUE(odd) << odd.error();
  // The replacement character is the three UTF-8 bytes EF BF BD.
  EXPECT_EQ(odd->command, "focus\xEF\xBF\xBD");
}

// The envelope may nest only one level, so a payload sent as an object, or as half a million
// brackets, is refused for depth. A payload of MAX_MESSAGE_BYTES characters plus its envelope
// exceeds the size limit.
TEST(BridgeRequest, RefusesMalformedOrOversizedMessagesWithAClearText) {
  const std::string prefix = "invalid bridge message: ";
  const struct {
    std::string message;
    std::string error;
  } cases[] = {
      {"", "not JSON"},
      {"not json", "not JSON"},
      {"[1]", "not a JSON object"},
      {R"({"url":"u"})", R"("cmd" must be a string)"},
      {R"({"cmd":5,"url":"u"})", R"("cmd" must be a string)"},
      {R"({"cmd":"c"})", R"("url" must be a string)"},
      {R"({"cmd":"c","url":"u","bytes":5})", R"("bytes" must be the arguments' JSON text)"},
      // Arguments come as text: a nested value in the envelope is not the relay's, however deep.
      {R"({"cmd":"c","url":"u","payload":{"x":1}})", "nested deeper than 1 level"},
      {R"({"cmd":"c","url":"u","payload":)" + nested(500000) + "}", "nested deeper than 1 level"},
      {R"({"cmd":"c","url":"u","payload":")" + std::string(MAX_MESSAGE_BYTES, 'x') + "\"}",
       "longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    auto request = parse_request(c.message);
    ASSERT_FALSE(request) << c.message.substr(0, 80);
    EXPECT_EQ(request.error(), prefix + c.error) << c.message.substr(0, 80);
  }
}

// Argument JSON may nest up to MAX_ARGUMENT_NESTING levels, 64 by the error text. Bytes must be an
// array of numbers from 0 to 255, and any text after the value makes it not JSON.
TEST(BridgeArguments, AreDecodedWithinTheirBounds) {
  auto object = decode_payload(R"({"req":{"session_id":"a"}})", PayloadForm::json);
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(std::get<Json>(*object), Json::parse(R"({"req":{"session_id":"a"}})"));
  auto empty = decode_payload("", PayloadForm::json);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(std::get<Json>(*empty), Json::object());
  auto bytes = decode_payload("[0,255,7]", PayloadForm::bytes);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::get<Bytes>(*bytes), (Bytes{0, 255, 7}));

  // As deep as allowed, and one level deeper; brackets inside texts do not count.
  EXPECT_TRUE(decode_payload(nested(MAX_ARGUMENT_NESTING), PayloadForm::json));
  // These brackets sit inside a string, so the depth stays at one.
  EXPECT_TRUE(decode_payload(R"({"x":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\""})",
                             PayloadForm::json));
  const struct {
    std::string text;
    PayloadForm form;
    std::string error;
  } refused[] = {
      {nested(MAX_ARGUMENT_NESTING + 1), PayloadForm::json, "arguments nested deeper than 64 levels"},
      {nested(1000000), PayloadForm::json, "arguments nested deeper than 64 levels"},
      {"{", PayloadForm::json, "arguments not JSON"},
      {R"({"a":1} 2)", PayloadForm::json, "arguments not JSON"},
      {R"("x")", PayloadForm::bytes, R"("bytes" must be an array)"},
      {"[256]", PayloadForm::bytes, R"("bytes" must hold numbers from 0 to 255)"},
      {"[-1]", PayloadForm::bytes, R"("bytes" must hold numbers from 0 to 255)"},
  };
  for (const auto& c : refused) {
    auto decoded = decode_payload(c.text, c.form);
    ASSERT_FALSE(decoded) << c.text.substr(0, 80);
    EXPECT_EQ(decoded.error(), "invalid bridge message: " + c.error) << c.text.substr(0, 80);
  }
}

// A high surrogate followed by a low one forms one four-byte character. Either half alone becomes
// U+FFFD. Two highs followed by a low give U+FFFD and then the pair.
TEST(BridgeArguments, ReadALoneSurrogateAsTheReplacementCharacter) {
  const struct {
    std::string text;
    std::string value;
  } cases[] = {
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\uDC00x\ud800")", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash, then plain text
      {R"("\u00e9\"\ud800")", "é\"\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_payload(R"({"session_id":)" + c.text + "}", PayloadForm::json);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
    EXPECT_EQ(std::get<Json>(*decoded)["session_id"], c.value) << c.text;
  }
}

// Event names refuse empty text, spaces and quotes, while colons, slashes, hyphens and underscores
// pass. Replies are compact JSON with ok and value, and value is null when there is none.
TEST(BridgeEvents, NamesAreCheckedAndRepliesAreCompact) {
  EXPECT_TRUE(valid_event_name("vovodive://forbidden-process"));
  EXPECT_TRUE(valid_event_name("a_b/c:d-e"));
  EXPECT_FALSE(valid_event_name(""));
  EXPECT_FALSE(valid_event_name("with space"));
  EXPECT_FALSE(valid_event_name("quote\""));
  EXPECT_EQ(reply_text(false, "no_main_window"), R"({"ok":false,"value":"no_main_window"})");
  EXPECT_EQ(reply_text(true, nullptr), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace shell::bridge
