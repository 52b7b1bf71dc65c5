#pragma once
// Windows error texts: the system's message for an error, then the error as an HRESULT in
// parentheses, e.g. "Access is denied. (0x80070005)"; the HRESULT alone when the system has no
// message. Portable, so that the formatting is tested everywhere with a stand-in message table.
#include <cstdint>
#include <functional>
#include <string>

namespace vovodive::sys {

// The system's message for an HRESULT as the message table holds it, trailing line breaks and
// all; empty when there is none.
using SystemMessage = std::function<std::string(std::uint32_t hresult)>;

// A Win32 error code as an HRESULT: positive codes keep their low 16 bits under the Win32
// facility with the failure bit set; zero and values that already are HRESULTs stay as they are.
std::uint32_t hresult_from_win32(std::uint32_t error);

// "0x" and eight upper-case hexadecimal digits.
std::string hresult_hex(std::uint32_t hresult);

std::string hresult_error_text(std::uint32_t hresult, const SystemMessage& system_message);
std::string win32_error_text(std::uint32_t error, const SystemMessage& system_message);

#ifdef _WIN32
// The system's own message table.
std::string system_message(std::uint32_t hresult);
// The calling thread's last error, as win32_error_text writes it.
std::string last_error_text();
#endif

}  // namespace vovodive::sys
