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

}  // namespace
}  // namespace sarivo
