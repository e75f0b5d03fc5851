#pragma once
// The GTK + WebKitGTK side of the host: web context and asset scheme, windows, the command
// bridge of each window, events and diagnostics to the main window.
#include <functional>
#include <memory>
#include <string>

#include "app_config.h"
#include "bridge/command_table.h"
#include "bridge/main_thread.h"
#include "bridge/task_pool.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kavel::host {

struct ShellOptions {
  bool automation = false;
};

// Opens the main window and runs the GTK main loop until it closes. Returns the exit status.
int runShell(const AppConfig& config, const CommandTable& commands, TaskPool& pool,
             const ShellOptions& options);

// Sends an event to the main window (any thread; dropped when there is no main window).
void emitEvent(const std::string& event, const Json& payload);

// For other windows of the host (GTK thread only, while runShell runs); runOnMainThread
// (bridge/main_thread.h) carries work from other threads there.
// A new content manager with the bridge script and handler; calls made through it are
// dispatched as coming from the window `label` (and checked against its permissions).
WebKitUserContentManager* newBridgedContentManager(const std::string& label);
// The shell's web context (embedded assets scheme, persistent website data); nullptr outside
// runShell.
WebKitWebContext* shellWebContext();

}  // namespace kavel::host
