// The window host's receipt renderer with a real WebKit view (run under
// Xvfb): pictures exactly as wide as the roll, and a renderer that never stays
// stuck after a frozen, killed or failed web process.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/main_loop.h"
#include "platform/receipt_renderer.h"

namespace sarivo {
namespace {

using namespace std::chrono_literals;

constexpr int kPatient = 60000;  // a healthy job; the machine may be busy

// Runs `task` on the UI loop and waits for it.
void on_main(std::function<void()> task) {
  std::promise<void> done;
  run_on_main([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

struct Renderer {
  std::unique_ptr<ReceiptRenderer> renderer;
  Renderer() {
    on_main([&] { renderer = make_receipt_renderer(); });
  }
  ~Renderer() {
    on_main([&] { renderer.reset(); });
  }
  Result<ReceiptPicture> render(const std::string& html, int width, int timeout_ms = kPatient) {
    return renderer->render(html, width, timeout_ms);
  }
};

// This process's web processes: the only WebKit views here are the renderer's.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && name.rfind("WebKitWebProces", 0) == 0 && state != 'Z') found.push_back(pid);
  }
  closedir(proc);
  return found;
}

std::vector<pid_t> wait_for_web_processes() {
  for (int i = 0; i < 20000; ++i) {
    if (auto found = web_processes(); !found.empty()) return found;
    std::this_thread::sleep_for(1ms);
  }
  return {};
}

void signal_all(const std::vector<pid_t>& pids, int signal) {
  for (pid_t pid : pids) kill(pid, signal);
}

// Lets go of what a test froze, if the renderer has not ended it: a process
// still being launched must finish its launch (its end is then WebKit's).
struct Frozen {
  std::vector<pid_t> pids;
  ~Frozen() {
    std::vector<pid_t> alive = web_processes();
    for (pid_t pid : pids) {
      if (std::find(alive.begin(), alive.end(), pid) != alive.end()) kill(pid, SIGCONT);
    }
  }
};

// A receipt-like page `page` px wide: a rule across it and a black block at
// its right end, where a receipt's amounts are.
std::string page(int page_width) {
  return "<div style=\"width:" + std::to_string(page_width) +
         "px;background:#fff;font:20px Arial\"><div style=\"border-top:4px solid #000\"></div>"
         "<div style=\"display:flex;justify-content:space-between\"><span>Total</span>"
         "<span style=\"display:inline-block;width:40px;height:40px;background:#000\"></span></div>"
         "<div style=\"height:20px\"></div></div>";
}

int dark_in(const ReceiptPicture& p, int x0, int x1) {
  int dark = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = x0; x < x1; ++x) dark += p.grey[static_cast<std::size_t>(y) * p.width + x] < 180 ? 1 : 0;
  }
  return dark;
}

TEST(ReceiptRenderer, PicturesAreExactlyTheRollWideAndKeepTheirRightEdge) {
  Renderer r;
  struct Case {
    int page_width, width;
  };
  for (Case c : {Case{384, 384}, Case{640, 640}, Case{768, 384}, Case{1000, 384}, Case{900, 640}, Case{300, 384}}) {
    SCOPED_TRACE("page " + std::to_string(c.page_width) + " on " + std::to_string(c.width));
    auto picture = r.render(page(c.page_width), c.width);
    ASSERT_TRUE(picture) << picture.error();
    const ReceiptPicture& p = picture.value();
    EXPECT_EQ(p.width, c.width);
    const int shown = std::min(c.page_width, c.width);
    const double scale = c.page_width > c.width ? static_cast<double>(c.width) / c.page_width : 1.0;
    EXPECT_NEAR(p.height, 64 * scale, 2);
    // The block at the page's right end is there, just as far in from the edge.
    const int block = static_cast<int>(40 * scale);
    EXPECT_GT(dark_in(p, shown - block + 1, shown - 1), 0);
    EXPECT_EQ(dark_in(p, shown, p.width), 0);
  }
}

TEST(ReceiptRenderer, AJobPastItsDeadlineResetsTheViewForTheNextJob) {
  Renderer r;
  ASSERT_TRUE(r.render(page(384), 384));
  Frozen frozen{wait_for_web_processes()};
  ASSERT_FALSE(frozen.pids.empty());
  signal_all(frozen.pids, SIGSTOP);
  auto stuck = r.render(page(384), 384, 1500);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), "Render gambar struk tidak selesai.");
  auto next = r.render(page(384), 384);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next.value().width, 384);
}

TEST(ReceiptRenderer, AKilledWebProcessLeavesTheNextJobWorking) {
  Renderer r;
  ASSERT_TRUE(r.render(page(384), 384));
  // Killed between jobs.
  signal_all(wait_for_web_processes(), SIGKILL);
  auto after_idle_death = r.render(page(384), 384);
  ASSERT_TRUE(after_idle_death) << after_idle_death.error();
  // Killed in the middle of a job (frozen first, so the job cannot finish
  // before): the job is done again on a fresh process.
  Frozen frozen{wait_for_web_processes()};
  signal_all(frozen.pids, SIGSTOP);
  auto job = std::async(std::launch::async, [&] { return r.render(page(640), 640); });
  std::this_thread::sleep_for(300ms);
  signal_all(frozen.pids, SIGKILL);
  auto killed = job.get();
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_EQ(killed.value().width, 640);
  auto next = r.render(page(384), 384);
  ASSERT_TRUE(next) << next.error();
}

TEST(ReceiptRenderer, AWarmUpThatNeverFinishesIsRetriedByTheNextJob) {
  // Killing the web process while it is still being launched takes the whole
  // UI process down inside WebKit, so the warm-up is frozen instead.
  Renderer r;
  Frozen frozen{wait_for_web_processes()};
  signal_all(frozen.pids, SIGSTOP);
  auto first = r.render(page(384), 384, 1500);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Render gambar struk tidak selesai.");
  auto next = r.render(page(384), 384);
  ASSERT_TRUE(next) << next.error();
}

}  // namespace
}  // namespace sarivo

// GTK's loop owns the main thread; the tests run beside it, as the bridge's
// workers do.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  gtk_init(&argc, &argv);
  int status = 1;
  std::thread tests([&] {
    status = RUN_ALL_TESTS();
    sarivo::run_on_main([] { gtk_main_quit(); });
  });
  gtk_main();
  tests.join();
  return status;
}
