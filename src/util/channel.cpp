#include "util/channel.h"

#include <condition_variable>
#include <mutex>

namespace vovodive::channel {

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  bool message = false;
  bool sender_open = true;
  bool receiver_open = true;
};

Sender::Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

Sender& Sender::operator=(Sender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

Sender::~Sender() { close(); }

bool Sender::send() {
  if (!state_) return false;
  std::lock_guard lock{state_->mutex};
  if (!state_->receiver_open || !state_->sender_open) return false;
  state_->message = true;
  state_->changed.notify_all();
  return true;
}

void Sender::close() {
  if (!state_) return;
  {
    std::lock_guard lock{state_->mutex};
    state_->sender_open = false;
    state_->changed.notify_all();
  }
  state_.reset();
}

Receiver::Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

Receiver& Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}

Receiver::~Receiver() { drop(); }

void Receiver::drop() {
  if (!state_) return;
  {
    std::lock_guard lock{state_->mutex};
    state_->receiver_open = false;
  }
  state_.reset();
}

Received Receiver::wait_for(std::chrono::milliseconds timeout) {
  if (!state_) return Received::closed;
  std::unique_lock lock{state_->mutex};
  const bool woken = state_->changed.wait_for(lock, timeout, [&] { return state_->message || !state_->sender_open; });
  if (!woken) return Received::timed_out;
  if (state_->message) {
    state_->message = false;
    return Received::message;
  }
  return Received::closed;
}

std::pair<Sender, Receiver> make_channel() {
  auto state = std::make_shared<State>();
  return {Sender{state}, Receiver{state}};
}

}  // namespace vovodive::channel
