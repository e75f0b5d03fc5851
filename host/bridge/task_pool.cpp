/*
 * Runs tasks on two separate sets of workers, each with its own queue, mutex and condition
 * variable. Posting appends under the lock and wakes one worker, which takes the oldest task and
 * runs it unlocked. Threads are detached at the end, not joined, so each holds a shared pointer to
 * its lane's state, which therefore outlives the pool.
 */
#include "bridge/task_pool.h"

namespace kavel::host {

TaskPool::TaskPool(unsigned localThreads, unsigned networkThreads) {
  start(local_, localThreads);
  start(network_, networkThreads);
}

void TaskPool::start(Lane& lane, unsigned threads) {
  // A count of 0 still starts one worker, otherwise tasks posted to the lane would never run.
  for (unsigned i = 0; i < (threads ? threads : 1); ++i) {
    lane.threads.emplace_back([state = lane.state] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(state->mutex);
          state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
          // Tested before the queue, so a stopping lane starts no further task.
          if (state->stopping) return;
          task = std::move(state->queue.front());
          state->queue.pop_front();
        }
        // Run without the mutex, so posting and the other workers go on meanwhile. An exception
        // escaping the task would terminate the process.
        task();
      }
    });
  }
}

void TaskPool::stop(Lane& lane) {
  {
    std::lock_guard lock(lane.state->mutex);
    lane.state->stopping = true;
    lane.state->queue.clear();
  }
  lane.state->wake.notify_all();
  for (auto& t : lane.threads) t.detach();
}

TaskPool::~TaskPool() {
  stop(local_);
  stop(network_);
}

void TaskPool::post(std::function<void()> task, CommandLane lane) {
  const std::shared_ptr<State>& state = (lane == CommandLane::Network ? network_ : local_).state;
  {
    std::lock_guard lock(state->mutex);
    if (state->stopping) return;
    state->queue.push_back(std::move(task));
  }
  state->wake.notify_one();
}

}  // namespace kavel::host
