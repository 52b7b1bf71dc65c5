#pragma once
// The exam session: entering an exam locks the desktop and switches setup to exam; leaving it
// switches to post_exam and releases the lock.
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "vovodive/exam_requests.h"

namespace vovodive {

// Nothing but Unicode white space.
bool session_id_is_blank(std::string_view session_id);

std::expected<void, std::string> enter_exam_mode(shell::AppHandle app, const EnterExamRequest& request);
std::expected<void, std::string> exit_exam_mode(shell::AppHandle app, const ExitExamRequest& request);

// The release when the program is asked to quit during an exam: last heartbeat first.
void release_on_quit(shell::AppHandle app);

// exam to post_exam; "not_in_exam", "already_post_exam" or "unexpected_mode:N" otherwise.
std::expected<void, std::string> switch_to_post_exam();

// Asks the scanner to report afresh and starts the environment re-check of this entry.
void start_environment_reemit(shell::AppHandle app);

}  // namespace vovodive
