#pragma once
// The compiled-in application context: configuration, package details, default window icon,
// the (empty) embedded front end and the command permissions.
#include "shell/context.h"

namespace vovodive::app_context {

// The shell's record of the application, filled here.
using shell::AppContext;
using shell::AppSettings;
using shell::AssetProvider;
using shell::Icon;
using shell::PackageDetails;
using shell::SemVer;

// Builds the whole record from constants; a failing step is fatal.
AppContext generated_app_context(AssetProvider assets);
// The body of the context thread.
AppContext context_thread_body(AssetProvider assets);

}  // namespace vovodive::app_context
