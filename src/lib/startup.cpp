/*
 * Prepares the process on the main thread: cleans the environment, initialises the binary hash,
 * notes a debugger, restores an interrupted exam's desktop and installs the panic hook. It then
 * describes the shell app with its two custom schemes, setup step and command dispatcher. The app
 * context is built on a joined thread with a large stack, then handed to the shell build. The main
 * thread finally goes to the event loop. Test builds also add fault triggers, test hooks and a
 * test certificate authority.
 */
#include "lib/startup.h"

#include <optional>

#include "app_context/context.h"
#include "app_context/hosts.h"
#include "lib/dispatch.h"
#include "lib/process_prep.h"
#include "lib/scheme_pages.h"
#include "lib/setup.h"
#include "lib/test_faults.h"
#include "shell/shell.h"
#include "util/fatal.h"
#include "util/http.h"
#include "util/log.h"
#include "util/process_exit.h"
#include "util/resources.h"
#include "util/threads.h"
#include "vovodive/crash_guard.h"
#include "vovodive/exit_handling.h"
#include "vovodive/token/binary_hash.h"

namespace vovodive {
namespace {

// 0x800000 bytes is 8 MiB, the size named in the failure text below.
constexpr std::size_t CONTEXT_STACK_SIZE = 0x800000;

// Building the context needs a deep stack, whatever the main thread's size.
app_context::AppContext build_context_on_its_thread() {
  std::optional<app_context::AppContext> context;
  auto joined = threads::run_joined("app-context", CONTEXT_STACK_SIZE, [&] {
    context = app_context::context_thread_body(app_context::AssetProvider{});
  });
  // Two failures are told apart: a thread that never started is fatal, while a body that panicked
  // logs a line and exits with the fatal exit code.
  if (!joined) {
    if (!joined.error().panicked)
      fatal::raise("unable to create thread with 8MiB stack: " + joined.error().start_error);
    eprint_line("[lockdown] le contexte de l'application a échoué pendant sa création");
    exit_now(fatal::exit_code);
  }
  // Reached only after a successful join, when the body has assigned the context.
  return std::move(*context);
}

}  // namespace

void run() {
  threads::record_current_name("main");
  fatal::install_terminate_handler();

  // Purged first, so no step that follows runs with these variables in the environment.
  purge_injection_variables();
  if (auto hashed = init_binary_hash(); !hashed)
    eprint_line("[lockdown] échec init binary_hash: " + hashed.error());
  check_debugger();
  // Before anything of the shell exists: a previous exam's desktop is given back first.
  recover_interrupted_exam();
  install_exam_panic_hook();
#if defined(VOVODIVE_TEST_BUILD) && !defined(_WIN32)
  // Installed after the panic hook, so the faults they raise meet the same handling as real ones.
  install_test_fault_triggers();
#endif

  shell::AppDescription description;
  description.url_opener = shell::UrlOpenerPlugin{.link_click_script = true};
  description.schemes.emplace_back(COMPAT_SCHEME, serve_compat_page);
  description.schemes.emplace_back(UPDATE_SCHEME, serve_update_page);
  description.setup = setup_main_window;
  description.command_handler = dispatch_command;
#ifdef VOVODIVE_TEST_BUILD
  description.test_hooks = shell::TestHooks{std::string{hosts::test_trusted_certificate},
                                            {std::string{resources::test_probe_script}}, true};
#ifndef _WIN32
  http::trust_test_authority(std::string{hosts::test_certificate_authority});
#endif
#endif

  auto app = shell::build(std::move(description), build_context_on_its_thread());
  // A failed build ends the program, so shell::run is reached only with a built app.
  if (!app) fatal::raise("error while running zk-lockdown: " + app.error().debug);

  shell::run(*app, handle_run_event);
}

}  // namespace vovodive
