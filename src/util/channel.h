#pragma once
// A channel for one empty message between two threads. The receiver waits with a time-out and
// learns at once when the sender is gone: dropping (or closing) the sending end wakes it, so a
// thread that ends without sending never leaves anybody waiting out the full time.
#include <chrono>
#include <memory>
#include <utility>

namespace vovodive::channel {

struct State;

enum class Received { message, closed, timed_out };

class Sender {
 public:
  explicit Sender(std::shared_ptr<State> state);
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept;
  ~Sender();

  // False when the receiving end is gone; the message is then dropped.
  bool send();
  // The receiver learns that no message will come; sending is over.
  void close();

 private:
  std::shared_ptr<State> state_;
};

class Receiver {
 public:
  explicit Receiver(std::shared_ptr<State> state);
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept;
  ~Receiver();

  // Takes the message, or tells that the sender closed without one, or that the time ran out.
  Received wait_for(std::chrono::milliseconds timeout);

 private:
  void drop();
  std::shared_ptr<State> state_;
};

std::pair<Sender, Receiver> make_channel();

}  // namespace vovodive::channel
