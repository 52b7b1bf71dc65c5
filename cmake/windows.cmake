# The Windows target, cross-compiled with mingw-w64: every component and the system layer in
# the library the program links. The web-view shell's backend for Windows is not built here, so
# neither is the program; the tests run under Wine.

# The header-only libraries come from the build machine's own packages: only their folders are
# offered to the cross compiler, never the rest of the machine's headers.
set(VOVODIVE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VOVODIVE_HOST_HEADERS})
foreach(entry asio asio.hpp nlohmann)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run tools/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${VOVODIVE_HOST_HEADERS}/${entry} SYMBOLIC)
endforeach()

target_include_directories(vovodive_core SYSTEM PUBLIC ${VOVODIVE_HOST_HEADERS})
# Asio asks for the Windows version it builds against, and for the socket headers before any
# windows.h of ours (which, lean, includes none of its own).
target_compile_definitions(vovodive_core PUBLIC _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN)
target_link_libraries(vovodive_core PUBLIC
  winhttp shell32 ole32 uuid bcrypt advapi32 crypt32 user32 ws2_32 mswsock)

if(VOVODIVE_TEST_BUILD)
  include(cmake/test_pki.cmake)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
