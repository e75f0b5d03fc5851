#pragma once
// The GTK + WebKitGTK side of the host: web context and asset scheme, windows, the command
// bridge of each window, events and diagnostics to the main window.
#include <memory>
#include <string>

#include "app_config.h"
#include "bridge/command_table.h"
#include "bridge/task_pool.h"

namespace kavel::host {

struct ShellOptions {
  bool automation = false;
};

// Opens the main window and runs the GTK main loop until it closes. Returns the exit status.
int runShell(const AppConfig& config, const CommandTable& commands, TaskPool& pool,
             const ShellOptions& options);

// Sends an event to the main window (any thread; dropped when there is no main window).
void emitEvent(const std::string& event, const Json& payload);

}  // namespace kavel::host
