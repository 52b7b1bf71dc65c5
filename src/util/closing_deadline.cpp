#include "util/closing_deadline.h"

#include <utility>

namespace vovodive {

ClosingDeadline::ClosingDeadline(std::chrono::milliseconds timeout, std::function<void()> close)
    : close_(std::move(close)),
      watcher_([this, until = std::chrono::steady_clock::now() + timeout] {
        std::unique_lock lock{mutex_};
        if (done_.wait_until(lock, until, [this] { return over_; })) return;
        passed_ = true;
        // Outside the lock: the work learns at once that the handle is going, and stops using it.
        lock.unlock();
        close_();
      }) {}

ClosingDeadline::~ClosingDeadline() {
  {
    std::lock_guard lock{mutex_};
    over_ = true;
  }
  done_.notify_one();
  watcher_.join();
  // Decided only now: a watcher that woke before `over_` was set has taken the close by now.
  if (!passed_) close_();
}

bool ClosingDeadline::passed() {
  std::lock_guard lock{mutex_};
  return passed_;
}

}  // namespace vovodive
