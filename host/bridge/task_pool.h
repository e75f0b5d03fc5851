#pragma once
// Worker threads for native commands, in two lanes, so that no command ever runs on the GTK
// thread, several raw_fetch calls can be in flight at once, and commands that wait on the
// network (see CommandLane) never hold up the quick local ones.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/command_table.h"

namespace kavel::host {

class TaskPool {
 public:
  // `threads` workers in each lane.
  explicit TaskPool(unsigned threads) : TaskPool(threads, threads) {}
  TaskPool(unsigned localThreads, unsigned networkThreads);
  // Stops taking tasks. Queued tasks are dropped; a task already running (a slow request) is
  // left to finish on its own, so closing never waits on the network.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task, CommandLane lane = CommandLane::Local);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
  };
  struct Lane {
    std::shared_ptr<State> state = std::make_shared<State>();
    std::vector<std::thread> threads;
  };
  static void start(Lane& lane, unsigned threads);
  static void stop(Lane& lane);

  Lane local_;
  Lane network_;
};

}  // namespace kavel::host
