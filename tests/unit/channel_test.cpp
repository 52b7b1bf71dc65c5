// The one-message channel between a thread and its owner.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "util/channel.h"

namespace vovodive::channel {
namespace {

using namespace std::chrono_literals;

// Long enough that only a missing wake-up reaches it.
constexpr auto NEVER = 600s;

// The message sent before close() comes out first, and only the second wait reports closed; after
// close(), send() returns false.
TEST(Channel, AMessageIsTakenOnceThenTheClosedSenderShows) {
  auto [sender, receiver] = make_channel();
  EXPECT_TRUE(sender.send());
  sender.close();
  EXPECT_EQ(receiver.wait_for(NEVER), Received::message);
  EXPECT_EQ(receiver.wait_for(NEVER), Received::closed);
  EXPECT_FALSE(sender.send());
}

TEST(Channel, AnOpenSilentSenderLetsTheWaitRunOut) {
  auto [sender, receiver] = make_channel();
  EXPECT_EQ(receiver.wait_for(1ms), Received::timed_out);
}

TEST(Channel, ASenderDroppedOnAnotherThreadWakesTheWaiterAtOnce) {
  for (const bool send_first : {false, true}) {
    auto [sender, receiver] = make_channel();
    // The thread owns the sender, so it is destroyed when the lambda ends. The waiter must then
    // wake with the message if one was sent, otherwise with closed, well before NEVER.
    std::thread thread{[owned = std::move(sender), send_first]() mutable {
      if (send_first) owned.send();
    }};
    EXPECT_EQ(receiver.wait_for(NEVER), send_first ? Received::message : Received::closed);
    thread.join();
  }
}

TEST(Channel, ASendToAGoneReceiverFails) {
  auto [sender, receiver] = make_channel();
  { Receiver gone = std::move(receiver); }
  // The receiver was moved into a block-scoped local and destroyed at that block's brace, so this
  // send has no one to reach.
  EXPECT_FALSE(sender.send());
}

}  // namespace
}  // namespace vovodive::channel
