#include "bridge/task_pool.h"

namespace kavel::host {

TaskPool::TaskPool(unsigned threads) : state_(std::make_shared<State>()) {
  for (unsigned i = 0; i < (threads ? threads : 1); ++i) {
    threads_.emplace_back([state = state_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(state->mutex);
          state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
          if (state->stopping) return;
          task = std::move(state->queue.front());
          state->queue.pop_front();
        }
        task();
      }
    });
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->queue.clear();
  }
  state_->wake.notify_all();
  for (auto& t : threads_) t.detach();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->queue.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

}  // namespace kavel::host
