#pragma once
// The "cas-login" window on GTK + WebKitGTK: hidden at start, 500 x 700, the desktop user
// agent, its own bridged content manager (so that its pages may only call what the window's
// permissions allow), and the caller's script injected at document start in the top frame.
#include <functional>
#include <memory>
#include <string>

#include "cas/cas_commands.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kavel::host {

struct CasShellHooks {
  // Runs a function on the GTK thread (at once when called from it).
  std::function<void(std::function<void()>)> runOnMainThread;
  // A content manager whose bridge reports calls as coming from the given window label.
  std::function<WebKitUserContentManager*(const std::string& label)> newContentManager;
  // The shell's web context (persistent website data), shared with the main window.
  std::function<WebKitWebContext*()> context;
  std::string userAgent;
};

std::shared_ptr<CasWindowDriver> makeGtkCasWindowDriver(CasShellHooks hooks);

}  // namespace kavel::host
