#include <malloc.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "app/app.h"

namespace {

// The host keeps no data between commands, but glibc keeps what a big job
// freed (a catalog answer parsed and sent on, a receipt picture): in an arena
// per worker thread, held for good. Two arenas, and what a job left free is
// given back to the system within a few seconds.
constexpr std::size_t kTrimAfterFreed = 4 << 20;
constexpr std::chrono::seconds kTrimCheck{2};

void give_back_freed_memory() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 2);
  std::thread([] {
    std::size_t kept_free = mallinfo2().fordblks;
    for (;;) {
      std::this_thread::sleep_for(kTrimCheck);
      std::size_t free_now = mallinfo2().fordblks;
      if (free_now > kept_free + kTrimAfterFreed) {
        malloc_trim(0);
        free_now = mallinfo2().fordblks;
      }
      kept_free = std::min(kept_free, free_now);
      if (free_now > kept_free + kTrimAfterFreed) kept_free = free_now;
    }
  }).detach();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  give_back_freed_memory();
  sarivo::AppOptions options;
  if (auto parsed = sarivo::parse_app_options({argv + 1, argv + argc}, options); !parsed) {
    std::cerr << "gagal menjalankan Sarivo POS Desktop: " << parsed.error() << std::endl;
    return 1;
  }
  return sarivo::run_app(argc, argv, std::move(options));
}
