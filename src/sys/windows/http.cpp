// The HTTP exchange of the Windows target, on WinHTTP: certificates are checked against the
// system's authorities (test machines add the test authority to the user's root store).
#include "util/http.h"  // first: Asio's socket headers must come before windows.h

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

#include "sys/utf16.h"
#include "sys/win_error.h"
#include "util/ascii.h"
#include "util/closing_deadline.h"
#include "util/http_exchange.h"

namespace vovodive::http {
namespace {

using Outcome = std::expected<Response, Failure>;

constexpr DWORD MAX_REDIRECTS = 10;

struct CloseInternet {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

std::wstring wide(std::string_view text) {
  const std::u16string units = sys::utf16_from_utf8(text);
  return {units.begin(), units.end()};
}

// WinHTTP's own errors have their texts in its module, the others in the system's table.
std::string error_text(DWORD error) {
  return sys::win32_error_text(error, [](std::uint32_t hresult) -> std::string {
    const DWORD code = hresult & 0xFFFF;
    if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return sys::system_message(hresult);
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(buffer, &LocalFree);
    return sys::utf8_from_utf16(std::u16string_view{reinterpret_cast<const char16_t*>(buffer), length});
  });
}

Outcome failure(Failure::Stage stage, DWORD error) {
  return std::unexpected(Failure{stage, error_text(error)});
}

// The request's steps, each failure with its error text, for the portable exchange.
ExchangeCalls exchange_calls(HINTERNET handle, const Request& request, ClosingDeadline& deadline) {
  const auto last_error = [] { return std::unexpected(error_text(GetLastError())); };
  return ExchangeCalls{
      .send_and_receive_head = [=, &request]() -> std::expected<void, std::string> {
        std::wstring headers;
        bool content_type_given = false;
        for (const auto& [name, value] : request.headers) {
          content_type_given = content_type_given || ascii::lowered(name) == "content-type";
          headers += wide(name + ": " + value + "\r\n");
        }
        if (request.json_body && !content_type_given) headers += L"content-type: application/json\r\n";
        const std::string body = request.json_body.value_or("");
        const BOOL sent = WinHttpSendRequest(
            handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            static_cast<DWORD>(headers.size()),
            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0);
        if (!sent || !WinHttpReceiveResponse(handle, nullptr)) return last_error();
        return {};
      },
      .status = [=]() -> std::expected<std::uint16_t, std::string> {
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
          return last_error();
        return static_cast<std::uint16_t>(status);
      },
      .available = [=]() -> std::expected<std::size_t, std::string> {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(handle, &available)) return last_error();
        return available;
      },
      .read = [=](char* buffer, std::size_t size) -> std::expected<std::size_t, std::string> {
        DWORD read = 0;
        if (!WinHttpReadData(handle, buffer, static_cast<DWORD>(size), &read)) return last_error();
        return read;
      },
      .deadline_passed = [&deadline] { return deadline.passed(); },
  };
}

}  // namespace

Outcome perform(const Request& request, std::chrono::milliseconds total_timeout, BodyWanted wanted) {
  const std::wstring url = wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return failure(Failure::Stage::send, GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected(Failure{Failure::Stage::send, "only http and https URLs are fetched"});
  const std::wstring host{parts.lpszHostName, parts.dwHostNameLength};
  std::wstring target{parts.lpszUrlPath, parts.dwUrlPathLength};
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  const Internet session{WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session) return failure(Failure::Stage::client, GetLastError());
  // The deadline ends the exchange; WinHTTP's own step time-outs, a little longer, only end a
  // step that closing the request could not (Wine's receive, for one).
  const auto step = std::clamp<std::chrono::milliseconds::rep>(total_timeout.count() + 1000, 1, INT_MAX);
  const int step_ms = static_cast<int>(step);
  if (!WinHttpSetTimeouts(session.get(), step_ms, step_ms, step_ms, step_ms))
    return failure(Failure::Stage::client, GetLastError());

  const Internet connection{WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0)};
  if (!connection) return failure(Failure::Stage::send, GetLastError());
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Internet opened{WinHttpOpenRequest(connection.get(), wide(request.method).c_str(), target.c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags)};
  if (!opened) return failure(Failure::Stage::send, GetLastError());
  // A request with headers of its own (the session token) is not redirected, so that they never
  // reach another host; nothing goes from https to plain http.
  DWORD policy = request.headers.empty() ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                         : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  DWORD redirects = MAX_REDIRECTS;
  DWORD response_timeout = static_cast<DWORD>(step_ms);
  if (!WinHttpSetOption(opened.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                        sizeof(response_timeout)) ||
      !WinHttpSetOption(opened.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)) ||
      !WinHttpSetOption(opened.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof(redirects)))
    return failure(Failure::Stage::client, GetLastError());

  // From here the deadline owns the request: it closes it at the deadline, which ends the call
  // that waits on it, or after the exchange.
  ClosingDeadline deadline{total_timeout, [handle = opened.get()] { WinHttpCloseHandle(handle); }};
  const HINTERNET handle = opened.release();
  return run_exchange(exchange_calls(handle, request, deadline), wanted);
}

}  // namespace vovodive::http
