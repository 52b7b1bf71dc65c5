#pragma once
// One exchange on an HTTP library that works in steps (WinHTTP): send and wait for the head, read
// the status, then read the body piece by piece. What a failure means depends on whether the head
// had come: before it, nothing was answered; after it, the answer stands without its body, as the
// callback-driven exchange on Linux has it. Portable, so that the steps' order is tested
// everywhere with stand-in calls.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "util/http.h"

namespace vovodive::http {

// The library's calls on one request; a failure is the library's error text.
struct ExchangeCalls {
  // Sends the request and waits for the head of the last response (after any redirects).
  std::function<std::expected<void, std::string>()> send_and_receive_head;
  std::function<std::expected<std::uint16_t, std::string>()> status;
  // How many bytes of the body can be read next; 0 at its end.
  std::function<std::expected<std::size_t, std::string>()> available;
  // Reads at most `size` bytes into `buffer`; how many it read.
  std::function<std::expected<std::size_t, std::string>(char* buffer, std::size_t size)> read;
  // Whether the exchange's deadline has cut the request, whatever the step that was waiting.
  // A request cut so is called no more: its handle may already belong to another exchange.
  std::function<bool()> deadline_passed;
};

// The text of a failure to send when the deadline came before the head.
inline constexpr std::string_view TIMED_OUT = "the request timed out";

std::expected<Response, Failure> run_exchange(const ExchangeCalls& calls, BodyWanted wanted);

}  // namespace vovodive::http
