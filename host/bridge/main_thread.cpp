#include "bridge/main_thread.h"

#include <glib.h>

#include <mutex>
#include <set>
#include <vector>

namespace kavel::host {
namespace {

struct Queue {
  std::mutex mutex;
  bool closed = false;
  std::set<GSource*> pending;  // each holds a reference until it has run or been dropped
};

Queue& queue() {
  static Queue* q = new Queue();  // never destroyed: workers may still post during exit
  return *q;
}

struct Job {
  std::function<void()> fn;
  GSource* source = nullptr;
};

gboolean runQueued(gpointer p) {
  auto* job = static_cast<Job*>(p);
  {
    std::lock_guard lock(queue().mutex);
    // A close that came first has already taken this source out: it must not run.
    if (queue().closed || queue().pending.erase(job->source) == 0) return G_SOURCE_REMOVE;
  }
  g_source_unref(job->source);
  job->fn();
  return G_SOURCE_REMOVE;
}

void dropJob(gpointer p) { delete static_cast<Job*>(p); }

}  // namespace

void runOnMainThread(std::function<void()> fn) {
  GMainContext* context = g_main_context_default();
  Queue& q = queue();
  std::unique_lock lock(q.mutex);
  if (q.closed) return;  // `fn` is released when this returns
  if (g_main_context_is_owner(context)) {
    lock.unlock();
    fn();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runQueued, new Job{std::move(fn), source}, dropJob);
  q.pending.insert(source);  // keeps the creation reference
  g_source_attach(source, context);
}

void closeMainThread() {
  std::vector<GSource*> dropped;
  {
    std::lock_guard lock(queue().mutex);
    queue().closed = true;
    dropped.assign(queue().pending.begin(), queue().pending.end());
    queue().pending.clear();
  }
  // Destroying a source releases its job (and what the job holds) here, without running it.
  for (GSource* source : dropped) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

void reopenMainThreadForTests() {
  std::lock_guard lock(queue().mutex);
  queue().closed = false;
}

}  // namespace kavel::host
