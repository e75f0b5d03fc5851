#pragma once
// A small fixed pool of worker threads for native commands, so that no command ever runs on
// the GTK thread and several raw_fetch calls can be in flight at once.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kavel::host {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  // Stops taking tasks. Queued tasks are dropped; a task already running (a slow request
  // without timeout) is left to finish on its own, so closing never waits on the network.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
  };
  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace kavel::host
