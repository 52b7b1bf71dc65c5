#include <gtest/gtest.h>

#include "shell/bridge_protocol.h"

namespace shell::bridge {
namespace {

TEST(BridgeRequest, ReadsJsonAndBytesPayloads) {
  auto json = parse_request(R"({"cmd":"focus_window","url":"https://a/","payload":{"x":[1]}})");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->command, "focus_window");
  EXPECT_EQ(json->page_url, "https://a/");
  EXPECT_EQ(std::get<Json>(json->payload), Json::parse(R"({"x":[1]})"));

  auto bytes = parse_request(R"({"cmd":"c","url":"u","bytes":[0,255,7]})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 255, 7}));

  auto none = parse_request(R"({"cmd":"c","url":"u"})");
  ASSERT_TRUE(none);
  EXPECT_EQ(std::get<Json>(none->payload), Json::object());
}

TEST(BridgeRequest, RefusesMalformedMessagesWithAClearText) {
  for (const char* message : {"", "not json", "[1]", R"({"url":"u"})", R"({"cmd":5,"url":"u"})",
                              R"({"cmd":"c"})", R"({"cmd":"c","url":"u","bytes":"x"})",
                              R"({"cmd":"c","url":"u","bytes":[256]})", R"({"cmd":"c","url":"u","bytes":[-1]})"}) {
    auto request = parse_request(message);
    ASSERT_FALSE(request) << message;
    EXPECT_TRUE(request.error().starts_with("invalid bridge message: ")) << request.error();
  }
}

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
