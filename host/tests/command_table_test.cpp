/*
 * The tests go through the two stages of a call. prepare() checks a command's name and its JSON
 * arguments against the fields of the command's record, and gives either a refusal text or a call
 * ready to run; run_command or dispatch then executes that call. sample_table and nested_table
 * register handlers that answer with what they decoded, so a test can compare the decoded record
 * with the input. Other tests check the shapes and the listing of the real table, and the last
 * ones check which thread runs a handler and what a stopping pool does with queued calls.
 */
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
  // This member and the next are both plain Json, so their C++ type cannot say which shape to
  // require; fields() adds ArgType::Array and ArgType::Object for that.
  Json items;
  Json record;
  // Ties each JSON key to a member. C++ cannot list a struct's members by itself, so a member
  // added above must be added here too or it keeps its default value.
  static auto fields() {
    return std::tuple{field("text", &Everything::text),
                      field("count", &Everything::count),
                      field("flag", &Everything::flag),
                      field("ratio", &Everything::ratio),
                      field("items", &Everything::items, ArgType::Array),
                      field("record", &Everything::record, ArgType::Object)};
  }
};

// Holds one command for each behaviour under test: decoding, an empty answer, a handler that
// throws, and a command that needs the window.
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
  // The return type is spelled out because the body only throws; without it the lambda would be
  // deduced to return void and would not fit a handler.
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

// Valid for "echo" as it stands. Tests copy it and spoil one key, so a refusal can come only from
// that key.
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
  // HostContext needs a SqlService, but the handlers in this table ignore their context, so no
  // database is loaded.
  SqlService sql{std::filesystem::temp_directory_path(), false};
  HostContext ctx{sql};
  EXPECT_EQ(run_command(call.value(), ctx).value(), kGood);  // the record, decoded field by field
  // Null arguments are accepted for a command that declares no fields.
  EXPECT_TRUE(table.prepare("nothing", nullptr, false).ok());
}

TEST(CommandTable, RefusesBadArgumentsNamingCommandAndKey) {
  auto table = sample_table();
  struct Case {
    const char* key;
    Json value;  // null Json with erase=true means "missing"
    bool erase;
  };
  // The first row removes "text", while the third leaves the key in place with null; both are
  // refused, since the field is not optional. The other rows show that values are not converted: 1
  // is no boolean, "3" no integer, and 1.5 is not rounded to fit count.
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

// Records inside records: a map of strings, an array of records and optional
// fields, checked to any depth and decoded into the handler's record.
struct Part {
  std::string name;
  long long size = 0;
  // Absent and null both decode to an empty optional; a value of another type is still refused.
  std::optional<std::string> note;
  static auto fields() {
    return std::tuple{field("name", &Part::name), field("size", &Part::size), field("note", &Part::note)};
  }
};

struct Upload {
  StringMap headers;
  std::vector<Part> parts;
  std::optional<long long> limit;
  static auto fields() {
    return std::tuple{field("headers", &Upload::headers), field("parts", &Upload::parts),
                      field("limit", &Upload::limit)};
  }
};

struct Nested {
  Upload upload;
  static auto fields() { return std::tuple{field("upload", &Nested::upload)}; }
};

CommandTable nested_table() {
  CommandTable table;
  table.add(command<Nested>("nested", Exec::MainLoop, [](const Nested& a, HostContext&) {
    Json parts = Json::array();
    for (const Part& p : a.upload.parts) {
      // An empty note is answered as an explicit null, so the expected values below must carry the
      // key even when the input left it out.
      parts.push_back({{"name", p.name}, {"size", p.size}, {"note", p.note ? Json(*p.note) : Json()}});
    }
    // Headers are answered as [name, value] pairs in the map's own order, which makes that order
    // part of what is compared.
    Json headers = Json::array();
    for (const auto& [name, value] : a.upload.headers) headers.push_back(Json::array({name, value}));
    return CommandResult::success(
        {{"headers", headers}, {"parts", parts}, {"limit", a.upload.limit ? Json(*a.upload.limit) : Json()}});
  }));
  return table;
}

TEST(CommandTable, NestedRecordsDecodeGoodShapes) {
  auto table = nested_table();
  SqlService sql{std::filesystem::temp_directory_path(), false};
  HostContext ctx{sql};
  const Json part = {{"name", "a"}, {"size", 1}};
  struct Case {
    const char* label;
    Json upload;
    Json decoded;
  };
  // In the last row the headers b and a come back as [["a",""],["b","2"]], sorted by name, the
  // size 2.0 comes back as 2, and the part without a note gets null. The pairs are written with
  // Json::array because a braced list of two-element lists that each begin with a string would
  // become a JSON object.
  const Case cases[] = {
      {"empty map and array, optionals absent",
       {{"headers", Json::object()}, {"parts", Json::array()}},
       {{"headers", Json::array()}, {"parts", Json::array()}, {"limit", nullptr}}},
      {"optionals null, extra keys ignored",
       {{"headers", Json::object()},
        {"parts", {{{"name", "a"}, {"size", 1}, {"note", nullptr}, {"x", 1}}}},
        {"limit", nullptr},
        {"extra", true}},
       {{"headers", Json::array()}, {"parts", {{{"name", "a"}, {"size", 1}, {"note", nullptr}}}}, {"limit", nullptr}}},
      {"everything set, a whole float as an integer",
       {{"headers", {{"b", "2"}, {"a", ""}}},
        {"parts", {part, {{"name", "b"}, {"size", 2.0}, {"note", "n"}}}},
        {"limit", 5}},
       {{"headers", Json::array({Json::array({"a", ""}), Json::array({"b", "2"})})},
        {"parts", {{{"name", "a"}, {"size", 1}, {"note", nullptr}}, {{"name", "b"}, {"size", 2}, {"note", "n"}}}},
        {"limit", 5}}},
  };
  for (const auto& c : cases) {
    auto call = table.prepare("nested", {{"upload", c.upload}}, false);
    ASSERT_TRUE(call.ok()) << c.label << ": " << call.error();
    EXPECT_EQ(run_command(call.value(), ctx).value(), c.decoded) << c.label;
  }
}

TEST(CommandTable, NestedRecordsAreRefusedWithThePathOfTheField) {
  auto table = nested_table();
  const Json part = {{"name", "a"}, {"size", 1}};
  auto upload = [](Json headers, Json parts) { return Json{{"headers", headers}, {"parts", parts}}; };
  // Wraps the parts in an otherwise valid upload with empty headers, so the refusal must come from
  // the parts.
  auto with = [&](Json parts) { return Json{{"upload", upload(Json::object(), parts)}}; };
  // Builds the refusal for a wrong type: expected("upload.parts", "an array") gives "invalid args
  // `upload.parts` for command `nested`: expected an array". A missing key has a wording of its
  // own, so those rows spell it out.
  auto expected = [](const char* path, const char* type) {
    return std::string("invalid args `") + path + "` for command `nested`: expected " + type;
  };
  struct Case {
    Json args;
    std::string refusal;
  };
  // Paths join record fields with dots, count array items from zero and put map keys in quotes:
  // {part, part, 5} fails at upload.parts[2], and the header b with the number 2 at
  // upload.headers["b"]. A key holding a line break or a quote is escaped in the path, which keeps
  // the message on one line. Optional fields add "or null" to the type they expect.
  const Case cases[] = {
      {Json::object(), "command nested missing required key upload"},
      {{{"upload", Json::array()}}, expected("upload", "an object")},
      {{{"upload", {{"parts", Json::array()}}}}, "command nested missing required key upload.headers"},
      {{{"upload", upload(Json::array(), Json::array())}}, expected("upload.headers", "an object")},
      {{{"upload", upload({{"a", "1"}, {"b", 2}}, Json::array())}}, expected("upload.headers[\"b\"]", "a string")},
      {{{"upload", upload({{"X\r\n\"", nullptr}}, Json::array())}},
       expected("upload.headers[\"X\\r\\n\\\"\"]", "a string")},
      {with(Json::object()), expected("upload.parts", "an array")},
      {with({part, part, 5}), expected("upload.parts[2]", "an object")},
      {with({part, part, {{"size", 1}}}), "command nested missing required key upload.parts[2].name"},
      {with({part, {{"name", 5}, {"size", 1}}}), expected("upload.parts[1].name", "a string")},
      {with({{{"name", "a"}, {"size", 1.5}}}), expected("upload.parts[0].size", "an integer")},
      {with({{{"name", "a"}, {"size", 1}, {"note", 5}}}), expected("upload.parts[0].note", "a string or null")},
      {{{"upload", {{"headers", Json::object()}, {"parts", Json::array()}, {"limit", "5"}}}},
       expected("upload.limit", "an integer or null")},
  };
  for (const auto& c : cases) {
    // The whole text is compared, so any change to the wording of a refusal must be made here as
    // well.
    EXPECT_EQ(table.prepare("nested", c.args, false).error(), c.refusal) << c.args.dump();
  }
}

// The request commands' records are the table's: their shapes are refused
// by path and listed by --list.
TEST(CommandTable, RequestRecordsAreCheckedAndListedByTheTable) {
  auto real = build_command_table();
  const Json file = {{"field", "proof"}, {"name", "a.png"}, {"mime", "image/png"}, {"dataBase64", ""}};
  Json upload = {{"url", "https://toko.example/x"},
                 {"headers", Json::object()},
                 {"fields", Json::object()},
                 {"files", {file, file, file}}};
  EXPECT_TRUE(real.prepare("api_multipart_request", {{"request", upload}}, true).ok());
  // Only the third of three equal files is spoiled, so the path has to name index 2 and not merely
  // the list.
  upload["files"][2]["name"] = nullptr;
  EXPECT_EQ(real.prepare("api_multipart_request", {{"request", upload}}, true).error(),
            "invalid args `request.files[2].name` for command `api_multipart_request`: expected a string");
  const Json get = {{"url", "https://toko.example/x"}, {"method", "GET"}, {"headers", Json::object()}};
  EXPECT_TRUE(real.prepare("api_request", {{"request", get}}, true).ok());
  // The request without a body was accepted just above, so the field may be absent; given a
  // number, it is refused as "a string or null".
  Json body = get;
  body["body"] = 5;
  EXPECT_EQ(real.prepare("api_request", {{"request", body}}, true).error(),
            "invalid args `request.body` for command `api_request`: expected a string or null");

  // Stays null if the command is not listed, and the comparison at the end then fails.
  Json listed;
  for (const Json& c : real.describe()) {
    if (c["name"] == "api_multipart_request") listed = c["args"];
  }
  // A map is described by the type of its values, since its keys are free; a record lists its
  // fields one by one.
  const Json strings = {{"type", "object"}, {"values", {{"type", "string"}}}};
  // An array's item has no "key" entry, because items are found by position.
  Json files_item = {{"type", "object"}, {"fields", Json::array()}};
  for (const char* key : {"field", "name", "mime", "dataBase64"}) {
    files_item["fields"].push_back({{"key", key}, {"type", "string"}});
  }
  // Both are the same map of strings and differ only in the key added to each copy.
  Json headers = strings, fields = strings;
  headers["key"] = "headers";
  fields["key"] = "fields";
  const Json request = {{"key", "request"},
                        {"type", "object"},
                        {"fields",
                         {{{"key", "url"}, {"type", "string"}},
                          headers,
                          fields,
                          {{"key", "files"}, {"type", "array"}, {"items", files_item}}}}};
  // The fields are a JSON array, so their order counts too: url, headers, fields, files.
  // Json::array keeps the outer list of one element, where plain braces around a single Json may
  // be taken as a copy of it.
  EXPECT_EQ(listed, Json::array({request}));
}

TEST(CommandTable, KeysAreCaseSensitive) {
  auto table = sample_table();
  Json args = kGood;
  args.erase("text");
  args["Text"] = "a";
  // "Text" counts as an extra key and is ignored, so what gets reported is the missing "text".
  EXPECT_NE(table.prepare("echo", args, false).error().find("text"), std::string::npos);
}

TEST(CommandTable, RefusesUnknownCommandsMalformedMessagesAndNonObjectArguments) {
  auto table = sample_table();
  EXPECT_NE(table.prepare("nope", Json::object(), false).error().find("nope"), std::string::npos);
  EXPECT_NE(table.prepare("Echo", kGood, false).error(), "");
  EXPECT_NE(table.prepare("echo", Json::array(), false).error(), "");
  // The texts fail at different depths: the first two are not complete JSON, the next two are JSON
  // but no object, then the command is missing or is a number, and the last holds the byte 0xFF,
  // which never occurs in UTF-8.
  for (const char* text : {"", "{", "[]", "\"echo\"", "{\"args\":{}}", "{\"command\":5}", "{\"command\":\"x\xff\"}"}) {
    EXPECT_NE(table.prepare_message(text, false).error(), "") << text;
  }
  Json message = {{"command", "echo"}, {"args", kGood}};
  EXPECT_TRUE(table.prepare_message(message.dump(), false).ok());
}

TEST(CommandTable, WindowCommandsAreRefusedHeadless) {
  auto table = sample_table();
  // The last argument of prepare() stands for running headless. The same call passes with false,
  // so nothing but the missing window refuses it here.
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
  // The failure text is the command's name, a colon and the exception's what().
  EXPECT_EQ(boom.error(), "boom: kaput");
}

TEST(Dispatch, WorkerCommandsRunOffTheCallingThreadAndReplyThroughToMain) {
  CommandTable table;
  table.add({"where", {}, Exec::Worker, [](const Json&, HostContext&) {
               // A thread id has no JSON form, so its hash travels in the answer and is compared
               // with the hash of the test's own thread.
               return CommandResult::success(std::hash<std::thread::id>{}(std::this_thread::get_id()));
             }});
  SqlService sql(std::filesystem::temp_directory_path(), false);
  HostContext ctx{sql};
  WorkerPool pool(2);
  std::promise<std::pair<size_t, bool>> done;
  // Set by to_main just before it runs the reply, which copies it into the promise. A reply that
  // went round to_main would therefore carry false.
  bool via_main = false;
  ToMain to_main = [&via_main](std::function<void()> f) {
    via_main = true;
    f();
  };
  dispatch(table.prepare("where", nullptr, false).value(), ctx, &pool, nullptr, to_main, [&](const CommandResult& r) {
    done.set_value({r.value().get<size_t>(), via_main});
  });
  // Blocks until the reply has set the promise, which also makes the worker's writes visible to
  // this thread.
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
    // The first step is the slowest, so with a second thread at work the later steps would be
    // recorded before it. The sleep comes before the lock, since sleeping with the mutex held
    // would itself hold the others back and hide a wrong order.
    if (a.n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard lock(mutex);
    ran.emplace_back(a.n, std::this_thread::get_id());
    return CommandResult::success(a.n);
  }));
  SqlService sql(std::filesystem::temp_directory_path(), false);
  HostContext ctx{sql};
  // Offered to dispatch beside the one-thread pool: steps sent here by mistake could run on four
  // threads, and the thread ids would show it.
  WorkerPool pool(4);
  std::vector<long long> replies;
  {
    // The inner block ends this pool's life before the checks. Its destructor joins the thread, so
    // ran and replies can then be read without a lock; with the default OnStop::Drop the queued
    // steps would be cleared instead.
    WorkerPool in_order(1, WorkerPool::OnStop::Finish);
    for (long long n = 0; n < 20; ++n) {
      dispatch(table.prepare("step", {{"n", n}}, false).value(), ctx, &pool, &in_order,
               [](std::function<void()> f) { f(); },
               [&](const CommandResult& r) { replies.push_back(r.value().get<long long>()); });
    }
  }  // stopped at once: the 19 queued behind the slow first one still run
  // An ASSERT, because the checks below read ran[0] and need it to exist.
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
