// The window host's portable rules, without a window: who may call the
// bridge, what a message must be, where the page may go, how events reach it.
#include "app/app_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "app/assets.h"
#include "app/identity.h"

namespace sarivo {
namespace {

// The core's third argument, which hands work to the UI loop, here calls the function on the spot.
// Short messages are therefore answered before on_message returns, and the tests need no loop.
class AppCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.start(
        nullptr, [this](const std::string& s) { scripts_.push_back(s); }, nullptr);
  }

  CommandResult send(const char* uri, std::optional<std::string> text) {
    // This text stands until a reply overwrites it, so a message left unanswered shows up as "no
    // reply" in the comparison.
    CommandResult got = CommandResult::failure("no reply");
    int replies = 0;
    core_.on_message(uri, std::move(text), [&](const CommandResult& r) {
      got = r;
      ++replies;
    });
    // One reply, neither none nor two, and already here: the callback refers to locals of this
    // function, so it must not run after the return.
    EXPECT_EQ(replies, 1);
    return got;
  }

  AppCore core_{AppOptions{}, {"sarivo-pos"}, [](std::function<void()> f) { f(); }};
  std::vector<std::string> scripts_;
};

TEST_F(AppCoreTest, AnswersOnlyItsOwnPageAndOnlyJsonTexts) {
  const char* page = "sarivo-app://localhost/index.html";
  EXPECT_EQ(send(page, R"({"command":"app_version"})").value(), std::string(identity::kVersion));
  struct Case {
    const char* uri;
    std::optional<std::string> text;
    const char* error;
  };
  const Case cases[] = {
      {nullptr, R"({"command":"app_version"})", "the host answers only the application's own page"},
      {"sarivo-app://localhost.evil/", R"({"command":"app_version"})",
       "the host answers only the application's own page"},
      {"https://localhost/", R"({"command":"app_version"})", "the host answers only the application's own page"},
      {page, std::nullopt, "invalid bridge message: expected a JSON text"},
      {page, "{", "invalid bridge message: expected a JSON object"},
      {page, R"({"command":"nope"})", "command nope not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.uri, c.text).error(), c.error) << (c.uri ? c.uri : "null");
}

TEST_F(AppCoreTest, NavigationCameraAndEvents) {
  EXPECT_TRUE(core_.allows_navigation("sarivo-app://localhost/index.html#/x"));
  EXPECT_TRUE(core_.allows_navigation("about:srcdoc"));
  EXPECT_FALSE(core_.allows_navigation("https://toko.example/"));
  EXPECT_TRUE(core_.allows_camera("sarivo-app://localhost/", true, false));
  EXPECT_FALSE(core_.allows_camera("sarivo-app://localhost/", true, true));  // no microphone with it
  EXPECT_FALSE(core_.allows_camera("https://toko.example/", true, false));
  EXPECT_EQ(
      event_script("updater-progress", {{"event", "Finished"}}),
      R"(window.__sarivoHost&&window.__sarivoHost[Symbol.for("sarivo.dispatch")]("updater-progress",{"event":"Finished"}))");
}

// Long messages are parsed off the UI loop; the replies still come in the
// order the page called, and only on the UI loop.
TEST(AppCoreLongMessages, AreAnsweredInOrderOnTheUiLoop) {
  // The mutex and the queue are declared before the core so that they outlive it: its callback
  // refers to both and may be called from another thread.
  std::mutex mutex;
  std::deque<std::function<void()>> ui_loop;
  AppCore core{AppOptions{}, {"sarivo-pos"}, [&](std::function<void()> f) {
                 std::lock_guard lock(mutex);
                 ui_loop.push_back(std::move(f));
               }};
  core.start(nullptr, [](const std::string&) {}, nullptr);
  const std::string pad(100 * 1024, 'x');
  // Long and short texts are mixed on purpose. The second and third are quick to answer and would
  // overtake the padded first one if each reply went out as soon as it was ready.
  const std::string texts[] = {
      R"({"command":"app_version","args":{"pad":")" + pad + R"("}})",
      R"({"command":"nope"})",
      R"({"command":"app_version"})",
      "{" + pad,
      R"({"command":"nope","args":{"pad":")" + pad + R"("}})",
  };
  const std::string version(identity::kVersion);
  const std::string expected[] = {version, "command nope not found", version,
                                  "invalid bridge message: expected a JSON object", "command nope not found"};
  const auto ui_thread = std::this_thread::get_id();
  std::vector<std::string> replies;
  for (const auto& text : texts) {
    core.on_message("sarivo-app://localhost/index.html", text, [&](const CommandResult& r) {
      EXPECT_EQ(std::this_thread::get_id(), ui_thread);
      // No lock is needed for replies, because the check above holds this callback to the test's
      // own thread.
      replies.push_back(r.ok() ? r.value().get<std::string>() : r.error());
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a lost reply into a failed comparison below instead of an endless loop.
  while (replies.size() < std::size(texts) && std::chrono::steady_clock::now() < deadline) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex);
      if (!ui_loop.empty()) {
        next = std::move(ui_loop.front());
        ui_loop.pop_front();
      }
    }
    // The function runs after the lock is released. Should it post more work to the loop, that
    // would lock the same non-recursive mutex again and deadlock.
    if (next) {
      next();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(replies, std::vector<std::string>(std::begin(expected), std::end(expected)));
  core.stop();
}

TEST(ClientAssets, PathsStayInsideTheBuiltClient) {
  EXPECT_EQ(client_asset_path(""), "/index.html");
  EXPECT_EQ(client_asset_path("/"), "/index.html");
  EXPECT_EQ(client_asset_path("/assets/index-1.js"), "/assets/index-1.js");
  // Two rows climb with "..", one has a second leading slash and the last has no leading slash;
  // each gets no path at all rather than a corrected one.
  for (const char* bad : {"/../secret", "/assets/../../x", "//etc/passwd", "assets/x.js"}) {
    EXPECT_EQ(client_asset_path(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace sarivo
