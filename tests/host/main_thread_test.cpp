// The hop to the GTK thread (GLib only): functions run on the loop's thread while it runs, and
// never on a worker once the loop has returned (the shutdown of the host).
#include "bridge/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace kavel::host {
namespace {

// A main loop on the default context, run by its own thread, like the GTK thread.
class LoopThread {
 public:
  LoopThread() : loop_(g_main_loop_new(nullptr, FALSE)) {
    std::promise<std::thread::id> started;
    auto id = started.get_future();
    thread_ = std::thread([this, &started] {
      g_main_context_acquire(g_main_context_default());
      g_idle_add(
          [](gpointer p) {
            static_cast<std::promise<std::thread::id>*>(p)->set_value(std::this_thread::get_id());
            return G_SOURCE_REMOVE;
          },
          &started);
      g_main_loop_run(loop_);
      g_main_context_release(g_main_context_default());
    });
    id_ = id.get();
  }
  // Quits the loop; the thread then closes the hop, as the host does after gtk_main.
  void quitAndClose() {
    runOnMainThread([this] { g_main_loop_quit(loop_); });
    thread_.join();
    closeMainThread();
  }
  ~LoopThread() {
    if (thread_.joinable()) quitAndClose();
    g_main_loop_unref(loop_);
    reopenMainThreadForTests();
  }
  std::thread::id id() const { return id_; }

 private:
  GMainLoop* loop_;
  std::thread thread_;
  std::thread::id id_;
};

TEST(MainThread, WorkersReachTheLoopThreadInOrder) {
  LoopThread loop;
  std::vector<int> order;
  std::promise<std::thread::id> ranOn;
  std::thread worker([&] {
    runOnMainThread([&] { order.push_back(1); });
    runOnMainThread([&] {
      order.push_back(2);
      ranOn.set_value(std::this_thread::get_id());
    });
  });
  worker.join();
  EXPECT_EQ(ranOn.get_future().get(), loop.id());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainThread, AfterTheLoopHasReturnedNothingRunsOnTheWorker) {
  LoopThread loop;
  loop.quitAndClose();
  // A command finishing now: its reply must not run here, and whoever waits for it is freed.
  auto reply = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> answered = reply->get_future();
  std::thread worker([reply = std::move(reply)] {
    runOnMainThread([reply] { reply->set_value(std::this_thread::get_id()); });
  });
  worker.join();
  EXPECT_THROW(answered.get(), std::future_error);
}

TEST(MainThread, FunctionsStillQueuedAtTheCloseAreDroppedNotRun) {
  // Nobody iterates the context: what a worker queues waits, then the close drops it.
  bool ran = false;
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  std::thread worker(
      [&ran, held = std::move(held)]() mutable { runOnMainThread([&ran, held] { ran = true; }); });
  worker.join();
  EXPECT_FALSE(watch.expired());  // still queued
  closeMainThread();
  EXPECT_TRUE(watch.expired());  // released by the close
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(ran);
  reopenMainThreadForTests();
}

}  // namespace
}  // namespace kavel::host
