#include "util/http_exchange.h"

#include <optional>
#include <utility>

namespace vovodive::http {
namespace {

// The whole body, or none when a read failed, it would outgrow what the server ever sends or the
// deadline cut it.
std::optional<std::string> read_body(const ExchangeCalls& calls) {
  std::string body;
  for (;;) {
    if (calls.deadline_passed()) return std::nullopt;
    const auto available = calls.available();
    if (!available) return std::nullopt;
    if (*available == 0) return body;
    if (body.size() + *available > MAX_BODY_BYTES) return std::nullopt;
    const std::size_t start = body.size();
    body.resize(start + *available);
    const auto read = calls.read(body.data() + start, *available);
    if (!read) return std::nullopt;
    body.resize(start + *read);
  }
}

}  // namespace

std::expected<Response, Failure> run_exchange(const ExchangeCalls& calls, BodyWanted wanted) {
  // Without a status there is no answer to give, even when the head had come.
  const auto no_answer = [&calls](std::string error) {
    if (calls.deadline_passed()) error = TIMED_OUT;
    return std::unexpected(Failure{Failure::Stage::send, std::move(error)});
  };
  if (auto head = calls.send_and_receive_head(); !head) return no_answer(std::move(head.error()));
  if (calls.deadline_passed()) return no_answer(std::string{TIMED_OUT});
  const auto status = calls.status();
  if (!status) return no_answer(status.error());

  Response response{*status, std::nullopt};
  if (wanted == BodyWanted::when_success && is_success(response.status)) response.body = read_body(calls);
  // Once the deadline has closed the request under the last read, no body read is known to be
  // whole; the answer stands without it.
  if (calls.deadline_passed()) response.body.reset();
  return response;
}

}  // namespace vovodive::http
