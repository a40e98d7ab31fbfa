// The window host's receipt renderer with a real WebKit view (run under
// Xvfb): pictures exactly as wide as the roll, and a renderer that never stays
// stuck after a frozen, killed or failed web process.
#include "platform/receipt_renderer.h"
#include "platform/linux/drawing.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sarivo {
namespace {

using namespace std::chrono_literals;

constexpr int kPatient = 60000;  // a healthy job; the machine may be busy

// Queues `task` for the UI loop's thread; never runs it here, even while
// nothing iterates the loop.
void post(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `task` on the UI loop and waits for it.
void on_main(std::function<void()> task) {
  std::promise<void> done;
  post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

// main() enters the UI loop only once a test lets it: the first test runs
// while nothing iterates the loop, as at the app's start and end.
constexpr const char* kBeforeTheLoop = "MadeAndAskedBeforeTheUiLoopRunsItsWorkIsDoneOnTheLoop";
std::promise<void> loop_may_start;
std::once_flag loop_started;
void let_the_loop_start() {
  std::call_once(loop_started, [] { loop_may_start.set_value(); });
}
struct LoopGate : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    if (std::string(test.name()) != kBeforeTheLoop) let_the_loop_start();
  }
  void OnTestProgramEnd(const testing::UnitTest&) override { let_the_loop_start(); }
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

struct Renderer {
  // Web processes of earlier tests' renderers may still be on their way out
  // when this one starts its own: they are not this renderer's.
  std::vector<pid_t> earlier = web_processes();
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
  // This renderer's web processes, once there is one.
  std::vector<pid_t> wait_for_web_processes() const {
    for (int i = 0; i < 20000; ++i) {
      std::vector<pid_t> found = web_processes();
      std::erase_if(found, [&](pid_t pid) { return std::find(earlier.begin(), earlier.end(), pid) != earlier.end(); });
      if (!found.empty()) return found;
      std::this_thread::sleep_for(1ms);
    }
    return {};
  }
};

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

// First in the file, so that nothing iterates the UI loop yet. WebKit takes
// the first thread that touches it as its main thread; a renderer that
// touched it here (g_main_context_invoke runs a task on the calling thread
// when no thread owns the loop) aborted the process later, when its web
// process's launch completed on the UI loop's thread.
TEST(ReceiptRenderer, MadeAndAskedBeforeTheUiLoopRunsItsWorkIsDoneOnTheLoop) {
  std::unique_ptr<ReceiptRenderer> renderer = make_receipt_renderer();
  // Nothing can answer before the loop runs: the job ends at its deadline.
  auto early = renderer->render(page(384), 384, 200);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "Render gambar struk tidak selesai.");
  let_the_loop_start();
  auto picture = renderer->render(page(384), 384, kPatient);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture.value().width, 384);
  on_main([&] { renderer.reset(); });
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
  Frozen frozen{r.wait_for_web_processes()};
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
  signal_all(r.wait_for_web_processes(), SIGKILL);
  auto after_idle_death = r.render(page(384), 384);
  ASSERT_TRUE(after_idle_death) << after_idle_death.error();
  // Killed in the middle of a job (frozen first, so the job cannot finish
  // before): the job is done again on a fresh process.
  Frozen frozen{r.wait_for_web_processes()};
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
  // UI process down inside WebKit (a fatal "short read from PID socket"), so
  // the warm-up is frozen instead.
  Renderer r;
  Frozen frozen{r.wait_for_web_processes()};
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
  testing::UnitTest::GetInstance()->listeners().Append(new sarivo::LoopGate);
  int status = 1;
  std::thread tests([&] {
    status = RUN_ALL_TESTS();
    sarivo::post([] { gtk_main_quit(); });
  });
  sarivo::loop_may_start.get_future().wait();
  gtk_main();
  tests.join();
  return status;
}

TEST(Drawing, TheGpuOnlyWithARenderNodeUnlessTheSettingSays) {
  const auto dri = std::filesystem::temp_directory_path() / ("sarivo-dri-" + std::to_string(getpid()));
  std::filesystem::remove_all(dri);
  EXPECT_EQ(sarivo::choose_drawing("", dri), sarivo::Drawing::cpu);  // no folder at all
  std::filesystem::create_directories(dri);
  std::ofstream(dri / "card0").put('\0');  // a display node alone draws nothing
  EXPECT_EQ(sarivo::choose_drawing("", dri), sarivo::Drawing::cpu);
  EXPECT_EQ(sarivo::choose_drawing("gpu", dri), sarivo::Drawing::gpu);
  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_EQ(sarivo::choose_drawing("", dri), sarivo::Drawing::gpu);
  EXPECT_EQ(sarivo::choose_drawing("cpu", dri), sarivo::Drawing::cpu);
  EXPECT_EQ(sarivo::choose_drawing("something else", dri), sarivo::Drawing::gpu);
  std::filesystem::remove_all(dri);
}
