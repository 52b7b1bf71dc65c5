#pragma once
// What start-up does to the process before anything else runs.
#include <array>
#include <string_view>

namespace vovodive {

// Variables through which a parent could load code into the program or its children.
inline constexpr std::array<std::string_view, 7> INJECTION_VARIABLES = {
    "DYLD_INSERT_LIBRARIES",        "DYLD_LIBRARY_PATH", "DYLD_FRAMEWORK_PATH",
    "DYLD_FALLBACK_LIBRARY_PATH",   "DYLD_FALLBACK_FRAMEWORK_PATH",
    "LD_PRELOAD",                   "LD_LIBRARY_PATH"};

// Removes each present injection variable, in order, logging its name first.
void purge_injection_variables();

// Notes an attached debugger on standard error; start-up goes on.
void check_debugger();

}  // namespace vovodive
