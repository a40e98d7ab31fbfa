#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "services/sql_service.h"
#include "services/worker_pool.h"

namespace sarivo {
namespace {

// A record with a field of every kind; "echo" answers it as decoded.
struct Everything {
  std::string text;
  long long count = 0;
  bool flag = false;
  double ratio = 0;
  Json items;
  Json record;
  static auto fields() {
    return std::tuple{field("text", &Everything::text),
                      field("count", &Everything::count),
                      field("flag", &Everything::flag),
                      field("ratio", &Everything::ratio),
                      field("items", &Everything::items, ArgType::Array),
                      field("record", &Everything::record, ArgType::Object)};
  }
};

CommandTable sample_table() {
  CommandTable table;
  table.add(command<Everything>("echo", Exec::MainLoop, [](const Everything& a, HostContext&) {
    return CommandResult::success({{"text", a.text},
                                   {"count", a.count},
                                   {"flag", a.flag},
                                   {"ratio", a.ratio},
                                   {"items", a.items},
                                   {"record", a.record}});
  }));
  table.add({"nothing", {}, Exec::MainLoop, [](const Json&, HostContext&) { return CommandResult::success(); }});
  table.add({"boom", {}, Exec::MainLoop, [](const Json&, HostContext&) -> CommandResult {
               throw std::runtime_error("kaput");
             }});
  table.add({"windowed",
             {},
             Exec::MainLoop,
             [](const Json&, HostContext&) { return CommandResult::success(); },
             /*window_only=*/true});
  return table;
}

const Json kGood = {
    {"text", "a"}, {"count", 3}, {"flag", true}, {"ratio", 1.5}, {"items", Json::array()}, {"record", Json::object()}};

TEST(CommandTable, AcceptsWellTypedArgumentsAndIgnoresExtraKeys) {
  auto table = sample_table();
  Json args = kGood;
  args["extra"] = "ignored";
  EXPECT_TRUE(table.prepare("echo", args, false).ok());
  Json whole_float = kGood;
  whole_float["count"] = 3.0;  // JavaScript numbers arrive as doubles
  auto call = table.prepare("echo", whole_float, false);
  ASSERT_TRUE(call.ok());
  SqlService sql{std::filesystem::temp_directory_path(), false};
  HostContext ctx{sql};
  EXPECT_EQ(run_command(call.value(), ctx).value(), kGood);  // the record, decoded field by field
  EXPECT_TRUE(table.prepare("nothing", nullptr, false).ok());
}

TEST(CommandTable, RefusesBadArgumentsNamingCommandAndKey) {
  auto table = sample_table();
  struct Case {
    const char* key;
    Json value;  // null Json with erase=true means "missing"
    bool erase;
  };
  const Case cases[] = {
      {"text", nullptr, true},
      {"text", 5, false},
      {"text", nullptr, false},
      {"count", 1.5, false},
      {"count", "3", false},
      {"flag", 1, false},
      {"ratio", "1.5", false},
      {"items", Json::object(), false},
      {"record", Json::array(), false},
  };
  for (const auto& c : cases) {
    Json args = kGood;
    if (c.erase) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    std::string message = table.prepare("echo", args, false).error();
    EXPECT_NE(message.find("echo"), std::string::npos) << c.key << ": " << message;
    EXPECT_NE(message.find(c.key), std::string::npos) << c.key << ": " << message;
  }
}

TEST(CommandTable, KeysAreCaseSensitive) {
  auto table = sample_table();
  Json args = kGood;
  args.erase("text");
  args["Text"] = "a";
  EXPECT_NE(table.prepare("echo", args, false).error().find("text"), std::string::npos);
}

TEST(CommandTable, RefusesUnknownCommandsMalformedMessagesAndNonObjectArguments) {
  auto table = sample_table();
  EXPECT_NE(table.prepare("nope", Json::object(), false).error().find("nope"), std::string::npos);
  EXPECT_NE(table.prepare("Echo", kGood, false).error(), "");
  EXPECT_NE(table.prepare("echo", Json::array(), false).error(), "");
  for (const char* text : {"", "{", "[]", "\"echo\"", "{\"args\":{}}", "{\"command\":5}", "{\"command\":\"x\xff\"}"}) {
    EXPECT_NE(table.prepare_message(text, false).error(), "") << text;
  }
  Json message = {{"command", "echo"}, {"args", kGood}};
  EXPECT_TRUE(table.prepare_message(message.dump(), false).ok());
}

TEST(CommandTable, WindowCommandsAreRefusedHeadless) {
  auto table = sample_table();
  EXPECT_NE(table.prepare("windowed", Json::object(), true).error(), "");
  EXPECT_TRUE(table.prepare("windowed", Json::object(), false).ok());
  auto real = build_command_table();
  EXPECT_NE(real.prepare("window_set_size", {{"width", 1}, {"height", 1}}, true).error(), "");
  EXPECT_NE(real.prepare("process_restart", Json::object(), true).error(), "");
}

TEST(Dispatch, ReturnsNullForNothingAndTurnsThrowsIntoFailureText) {
  auto table = sample_table();
  SqlService sql(std::filesystem::temp_directory_path(), false);
  HostContext ctx{sql};
  auto run = [&](const char* name) { return run_command(table.prepare(name, nullptr, false).value(), ctx); };
  CommandResult nothing = run("nothing");
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing.value().is_null());
  EXPECT_EQ(nothing.value().dump(), "null");
  CommandResult boom = run("boom");
  ASSERT_FALSE(boom.ok());
  EXPECT_EQ(boom.error(), "boom: kaput");
}

TEST(Dispatch, WorkerCommandsRunOffTheCallingThreadAndReplyThroughToMain) {
  CommandTable table;
  table.add({"where", {}, Exec::Worker, [](const Json&, HostContext&) {
               return CommandResult::success(std::hash<std::thread::id>{}(std::this_thread::get_id()));
             }});
  SqlService sql(std::filesystem::temp_directory_path(), false);
  HostContext ctx{sql};
  WorkerPool pool(2);
  std::promise<std::pair<size_t, bool>> done;
  bool via_main = false;
  ToMain to_main = [&via_main](std::function<void()> f) {
    via_main = true;
    f();
  };
  dispatch(table.prepare("where", nullptr, false).value(), ctx, &pool, nullptr, to_main, [&](const CommandResult& r) {
    done.set_value({r.value().get<size_t>(), via_main});
  });
  auto [worker_thread, replied_via_main] = done.get_future().get();
  EXPECT_NE(worker_thread, std::hash<std::thread::id>{}(std::this_thread::get_id()));
  EXPECT_TRUE(replied_via_main);
}

// The local database's calls: off the UI loop, yet one after another in the order made (a slow
// write holds back the read called after it), and those queued when the window closes still run.
TEST(Dispatch, InOrderCommandsRunOneAfterAnotherOnOneThreadAndFinishWhenStopped) {
  CommandTable table;
  std::mutex mutex;
  std::vector<std::pair<long long, std::thread::id>> ran;
  struct Step {
    long long n = 0;
    static auto fields() { return std::tuple{field("n", &Step::n)}; }
  };
  table.add(command<Step>("step", Exec::InOrder, [&](const Step& a, HostContext&) {
    if (a.n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard lock(mutex);
    ran.emplace_back(a.n, std::this_thread::get_id());
    return CommandResult::success(a.n);
  }));
  SqlService sql(std::filesystem::temp_directory_path(), false);
  HostContext ctx{sql};
  WorkerPool pool(4);
  std::vector<long long> replies;
  {
    WorkerPool in_order(1, WorkerPool::OnStop::Finish);
    for (long long n = 0; n < 20; ++n) {
      dispatch(table.prepare("step", {{"n", n}}, false).value(), ctx, &pool, &in_order,
               [](std::function<void()> f) { f(); },
               [&](const CommandResult& r) { replies.push_back(r.value().get<long long>()); });
    }
  }  // stopped at once: the 19 queued behind the slow first one still run
  ASSERT_EQ(ran.size(), 20u);
  for (std::size_t i = 0; i < ran.size(); ++i) {
    EXPECT_EQ(ran[i].first, static_cast<long long>(i));
    EXPECT_EQ(ran[i].second, ran[0].second);
  }
  EXPECT_NE(ran[0].second, std::this_thread::get_id());
  EXPECT_EQ(replies.size(), 20u);
}

}  // namespace
}  // namespace sarivo
