#pragma once
// What the tests need from the operating system, the same on Linux and on Windows: a folder of
// their own, environment variables, a real child process, a wait for a condition and the lines a
// writer has finished.
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sys/files.h"
#include "sys/user_files.h"

namespace vovodive::test {

// Waits until the condition holds, at most 20 s, looking again every 10 ms; whether it holds.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{20};
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
  return true;
}

// The complete lines of a file that a program or a thread may still be writing; none while it
// cannot be read.
inline std::vector<std::string> file_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const auto text = sys::read_own_file(file);
  if (!text) return lines;
  for (std::size_t start = 0, end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text->substr(start, end - start));
  return lines;
}

// A harmless program that waits for as many seconds as its argument says: the system's own on
// Linux, the one built next to the tests on Windows.
inline std::filesystem::path idle_program() {
#ifdef _WIN32
  return sys::current_executable().value().parent_path() / "idle_child.exe";
#else
  return "/bin/sleep";
#endif
}

// A new, empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::random_device random;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets the variable, or removes it when there is no value.
inline void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // The system's environment, which also holds empty values, and the C run time's copy.
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
  if (!value || !value->empty()) _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
#endif
}

// A program started with arguments, killed and reaped at the end of the test if still running.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
#ifdef _WIN32
    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : arguments)
      command_line += L" " + std::wstring(argument.begin(), argument.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      pid_ = info.dwProcessId;
      running_ = true;
    }
#else
    std::vector<std::string> argv_text{program.filename().string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string path = program.string();
    pid_t child = ::fork();
    if (child == 0) {
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    if (child > 0) {
      pid_ = static_cast<std::uint32_t>(child);
      running_ = true;
    }
#endif
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (running_) {
#ifdef _WIN32
      TerminateProcess(process_, 1);
#else
      ::kill(static_cast<pid_t>(pid_), SIGKILL);
#endif
      wait_for_end();
    }
#ifdef _WIN32
    if (process_) CloseHandle(process_);
#endif
  }

  bool started() const { return pid_ != 0; }
  std::uint32_t pid() const { return pid_; }

  // Waits until the process has ended; whether it was ended from outside (a signal on Linux,
  // termination with code 1 on Windows) rather than having exited on its own.
  bool wait_for_end() {
    running_ = false;
#ifdef _WIN32
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    // Gone with the last handle, as a reaped child is gone on Linux.
    CloseHandle(process_);
    process_ = nullptr;
    return code == 1;
#else
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid_), &status, 0) != static_cast<pid_t>(pid_)) return false;
    return WIFSIGNALED(status);
#endif
  }

 private:
  std::uint32_t pid_ = 0;
  bool running_ = false;
#ifdef _WIN32
  HANDLE process_ = nullptr;
#endif
};

}  // namespace vovodive::test
