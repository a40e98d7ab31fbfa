/*
 * Worker threads share a queue and a stop flag guarded by one mutex; post() feeds the queue, and
 * the destructor raises the flag, wakes every thread and joins it.
 */
#include "services/worker_pool.h"

namespace sarivo {

WorkerPool::WorkerPool(unsigned threads, OnStop on_stop) : on_stop_(on_stop) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (on_stop_ == OnStop::Drop) tasks_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // The wait ends on an empty queue only when stopping, so under Finish the workers first run
      // what is still queued.
      if (tasks_.empty()) return;  // stopping
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace sarivo
