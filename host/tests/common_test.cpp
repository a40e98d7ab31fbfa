// The vocabulary every layer shares: JSON text and Result.
#include <gtest/gtest.h>

#include "common/json.h"
#include "common/result.h"

namespace sarivo {
namespace {

TEST(JsonText, CompactEscapedAndTolerantOfBytesThatAreNotUtf8) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    Json value;
    std::string text;
  };
  const Case cases[] = {
      {Json{{"a", {1, 2.5, true, nullptr}}, {"b", Json::object()}}, R"({"a":[1,2.5,true,null],"b":{}})"},
      {"line\n\"quoted\"\\ \x01", R"("line\n\"quoted\"\\ \u0001")"},
      {"é € \xF0\x9F\x98\x80", "\"é € \xF0\x9F\x98\x80\""},  // UTF-8 stays as it is
      {"caf\xE9", "\"caf" + r + "\""},
      {Json{{"printer", "Kasir\xFF\xFE"}}, "{\"printer\":\"Kasir" + r + r + "\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text(c.value), c.text) << c.text;
  // What the helper spares its callers: the serialiser's default throws.
  EXPECT_THROW((void)Json("caf\xE9").dump(), Json::type_error);
}

TEST(Result, ValueAndErrorOfASuccessAndOfAFailure) {
  Result<std::string> good = std::string("paper");
  EXPECT_EQ(good.value(), "paper");
  EXPECT_EQ(good.error(), "");
  EXPECT_EQ(std::move(good).value(), "paper");
  const Result<std::string> bad = Failure{"no paper"};
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error(), "no paper");
}

// Asking a failure for its value stops the process with the failure's text,
// from a const reference and from a temporary alike; no assert, so a release
// build (NDEBUG, as the host is built) stops the same way.
TEST(ResultDeathTest, ValueOfAFailureStopsTheProcessWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CommandResult failed = CommandResult::failure("printer offline");
  EXPECT_DEATH((void)failed.value(), "Result::value\\(\\) of a failure: printer offline");
  EXPECT_DEATH((void)CommandResult::failure("disk full").value(), "Result::value\\(\\) of a failure: disk full");
  EXPECT_DEATH(
      {
        Result<std::string> moved = Failure{"no such file"};
        (void)std::move(moved).value();
      },
      "Result::value\\(\\) of a failure: no such file");
}

}  // namespace
}  // namespace sarivo
