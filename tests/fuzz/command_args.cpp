// The argument records of the page's commands, from any JSON value, directly and through a call
// as the dispatcher reads them.
#include "fuzz_check.h"
#include "lib/command_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  vovodive::Json value = vovodive::Json::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;

  (void)vovodive::describe_json_value(value);
  (void)vovodive::exit_exam_request_from_json(value);
  (void)vovodive::enter_exam_request_from_json(value);
  (void)vovodive::arm_heartbeat_request_from_json(value);
  (void)vovodive::allowed_from_json(value);

  const shell::InvokeCall call{"fuzz", std::move(value),
                               shell::WebView{shell::Window{shell::AppHandle{}, "main"}, "main"},
                               [](bool, const shell::OrderedJson&) {}};
  (void)vovodive::read_exit_exam_request(call);
  (void)vovodive::read_enter_exam_request(call);
  (void)vovodive::read_arm_heartbeat_request(call);
  (void)vovodive::read_allowed(call);
  return 0;
}
