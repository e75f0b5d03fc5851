#pragma once
// The hop from a command's worker thread to the GTK thread, which alone may touch GTK and
// WebKit. GLib's g_main_context_invoke runs a function on the *calling* thread whenever no
// other thread holds the default main context, which is the case as soon as the GTK loop has
// returned: a command finishing while the program quits would then reply to a web view that
// is being torn down, from a worker. Here a function runs on the loop's thread or not at all.
#include <functional>

namespace kavel::host {

// Runs `fn` on the thread that iterates the default main context: at once when the caller is
// that thread (it holds the context), otherwise from the loop, later. After closeMainThread()
// nothing runs any more: `fn` is dropped (destroyed without being called), so that a worker
// waiting for its result sees a broken promise instead of waiting forever.
void runOnMainThread(std::function<void()> fn);

// Called on the loop's thread once its loop has returned: every later call is dropped, and the
// functions still queued are dropped now (their captures released on this thread).
void closeMainThread();

// Undoes closeMainThread (tests that run several loops in one process).
void reopenMainThreadForTests();

}  // namespace kavel::host
