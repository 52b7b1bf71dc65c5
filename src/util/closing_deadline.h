#pragma once
// A deadline for a blocking call that closing its handle ends (a WinHTTP request: its own
// time-outs count per step, so an answer that trickles in would outlive the exchange's one
// time-out). The handle is closed exactly once: by a watcher thread at the deadline while the
// work still runs, otherwise when the work is over. Who closes is decided only after the watcher
// has stopped, so a deadline that comes at the last moment never closes a handle that its owner
// closes as well: the system may already have given that handle's value to another exchange.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vovodive {

class ClosingDeadline {
 public:
  ClosingDeadline(std::chrono::milliseconds timeout, std::function<void()> close);
  ClosingDeadline(const ClosingDeadline&) = delete;
  ClosingDeadline& operator=(const ClosingDeadline&) = delete;
  // The work is over: stops the watcher, then closes unless the deadline has taken the close.
  ~ClosingDeadline();

  // Whether the deadline has come and taken the close; from then on the handle is not to be used.
  bool passed();

 private:
  std::function<void()> close_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  bool passed_ = false;
  std::thread watcher_;
};

}  // namespace vovodive
