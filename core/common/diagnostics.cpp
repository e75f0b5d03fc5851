/*
 * Keeps one process-wide sink behind a mutex.
 */
#include "common/diagnostics.h"

#include <mutex>
#include <string>

namespace kavel {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
DiagnosticSink& sinkSlot() {
  static DiagnosticSink sink;
  return sink;
}
}  // namespace

void setDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard lock(sinkMutex());
  sinkSlot() = std::move(sink);
}

void diag(std::string_view line) {
  // Copied under the lock but called after its release, so a sink may itself call diag or
  // setDiagnosticSink without deadlocking.
  DiagnosticSink sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = sinkSlot();
  }
  if (sink) sink(line);
}

}  // namespace kavel
