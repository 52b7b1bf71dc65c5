// A bridge message as the page's relay sends it, through what the shell does with it: the message
// decoded, the page's address parsed, the permission check, the argument readers and the
// command dispatcher. The system layer below the commands is stood in for (stand_ins.cpp).
#include <string>
#include <vector>

#include "app_context/hosts.h"
#include "app_context/permissions.h"
#include "fuzz_check.h"
#include "lib/dispatch.h"
#include "lib/scheme_pages.h"
#include "shell/acl.h"
#include "shell/bridge_protocol.h"
#include "util/url.h"

namespace {

struct Shell {
  shell::acl::Permissions permissions;
  vovodive::url::Url frontend;
  std::vector<std::string> schemes;
};

const Shell& the_shell() {
  static const Shell built = [] {
    auto permissions = vovodive::app_context::build_permissions();
    auto frontend = vovodive::url::parse(vovodive::hosts::frontend_url);
    fuzz::check(permissions && frontend, "the compiled-in permissions and address are valid");
    return Shell{std::move(*permissions), std::move(*frontend),
                 {std::string{vovodive::COMPAT_SCHEME}, std::string{vovodive::UPDATE_SCHEME}}};
  }();
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Shell& shell = the_shell();
  auto request = shell::bridge::parse_request(fuzz::text(data, size));
  if (!request) return 0;
  auto page = vovodive::url::parse(request->page_url);
  if (!page) return 0;
  const auto origin = shell::acl::classify_page(*page, shell.frontend, shell.schemes);
  if (shell::acl::check_command_access(shell.permissions.resolved, request->command, "main", "main", origin)
          .empty())
    return 0;

  int answers = 0;
  {
    shell::InvokeCall call{request->command, std::move(request->payload),
                           shell::WebView{shell::Window{shell::AppHandle{}, "main"}, "main"},
                           [&answers](bool, const shell::OrderedJson& value) {
                             ++answers;
                             (void)value.dump(-1, ' ', false, shell::OrderedJson::error_handler_t::replace);
                           }};
    if (!vovodive::dispatch_command(call)) call.reject("Command " + call.command() + " not found");
  }
  fuzz::check(answers == 1, "every admitted call is answered exactly once");
  return 0;
}
