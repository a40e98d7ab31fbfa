#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sarivo {

// Fixed pool of threads for blocking command work (network, sockets, the
// local database). Tasks start in the order posted, so a pool of one thread
// runs them one after another. What happens to tasks still queued when the
// pool is destroyed is the pool's `OnStop`.
class WorkerPool {
 public:
  // What stopping does with tasks not yet started: drop them, or run them first.
  enum class OnStop { Drop, Finish };
  explicit WorkerPool(unsigned threads, OnStop on_stop = OnStop::Drop);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  OnStop on_stop_;
  std::vector<std::thread> threads_;
};

}  // namespace sarivo
