#include "util/http.h"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include "util/threads.h"

namespace vovodive::http {
namespace {

using Outcome = std::expected<Response, Failure>;

constexpr std::size_t TRANSFER_STACK_SIZE = 1 << 20;

// The result of a transfer, handed from its thread to the task that waits for it.
struct Pending {
  std::mutex mutex;
  std::optional<Outcome> outcome;
  std::function<void()> wake;  // set while the task waits
};

}  // namespace

asio::awaitable<std::expected<Response, Failure>> fetch(Request request,
                                                        std::chrono::milliseconds total_timeout,
                                                        BodyWanted body) {
  using Clock = std::chrono::steady_clock;
  auto pending = std::make_shared<Pending>();
  auto alarm = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                    Clock::time_point::max());
  pending->wake = [alarm] {
    asio::post(alarm->get_executor(), [alarm] { alarm->expires_at(Clock::time_point::min()); });
  };
  auto started = threads::spawn_detached(
      "http-client", TRANSFER_STACK_SIZE,
      [pending, request = std::move(request), total_timeout, body] {
        Outcome outcome = perform(request, total_timeout, body);
        std::lock_guard lock{pending->mutex};
        pending->outcome = std::move(outcome);
        if (pending->wake) pending->wake();
      });
  if (!started) co_return std::unexpected(Failure{Failure::Stage::client, started.error()});

  std::error_code error;
  co_await alarm->async_wait(asio::redirect_error(asio::use_awaitable, error));
  std::optional<Outcome> outcome;
  {
    std::lock_guard lock{pending->mutex};
    pending->wake = nullptr;
    outcome = std::move(pending->outcome);
  }
  if (outcome) co_return std::move(*outcome);
  // The waiting task was cancelled; the transfer ends on its own, at the latest at its time-out.
  throw std::system_error{error};
}

}  // namespace vovodive::http
