// The product catalog's big answer kept off the bridge: the store's list goes
// from the network straight into the local store, and the page reads it back
// in parts, each small enough to cost the window no visible frame.
#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "bridge/dispatch.h"
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/sql_service.h"

namespace sarivo {

namespace {

// One part of a read: about 2 ms of the window's time to hand to the page.
constexpr long long kMaxPart = 4 * 1024 * 1024;

constexpr const char* kCatalogTable =
    "CREATE TABLE IF NOT EXISTS pos_product_catalog (scope TEXT NOT NULL, warehouse_id TEXT NOT NULL, "
    "products_json TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (scope, warehouse_id))";
// An answer equal to the stored one changes no row, so `changed` tells the
// page whether there is anything new to read.
constexpr const char* kCatalogWrite =
    "INSERT INTO pos_product_catalog (scope, warehouse_id, products_json, updated_at) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT(scope, warehouse_id) DO UPDATE SET products_json = excluded.products_json, "
    "updated_at = excluded.updated_at WHERE products_json IS NOT excluded.products_json";
constexpr const char* kCatalogRow =
    "SELECT rowid AS id, updated_at AS at FROM pos_product_catalog WHERE scope = $1 AND warehouse_id = $2";

struct FetchCall {
  Json request;  // api_request's record, checked by api_request itself
  std::string db;
  std::string scope;
  std::string warehouse_id;
  static auto fields() {
    return std::tuple{field("request", &FetchCall::request, ArgType::Object),
                      field("db", &FetchCall::db), field("scope", &FetchCall::scope),
                      field("warehouseId", &FetchCall::warehouse_id)};
  }
};

struct ReadCall {
  std::string db;
  std::string scope;
  std::string warehouse_id;
  long long offset = 0;
  long long limit = 0;
  static auto fields() {
    return std::tuple{field("db", &ReadCall::db), field("scope", &ReadCall::scope),
                      field("warehouseId", &ReadCall::warehouse_id), field("offset", &ReadCall::offset),
                      field("limit", &ReadCall::limit)};
  }
};

// Counts a JSON text's top-level array elements without building the value
// (a 100,000-product answer would take several times its size as a tree).
class ArrayCounter : public nlohmann::json_sax<Json> {
 public:
  bool is_array = false;
  long long count = 0;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  int depth_ = 0;
  bool value() {
    if (depth_ == 1) ++count;
    return true;
  }
  bool open(bool array) {
    if (depth_ == 0) is_array = array;
    value();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
};

std::string sha256_hex(const std::string& data) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : hash) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The store's catalog request, its answer written into the catalog cache.
// Only a 2xx answer that is a JSON array is written; anything else (a
// refusal such as "token_expired", a body that is no list or cannot be read)
// comes back as api_request's {status, body}, for the page to read as it
// reads any answer, and the stored list stays as it was.
CommandResult fetch_catalog_to_cache(const FetchCall& call, HostContext& ctx) {
  // The request goes exactly as api_request sends it, refusals of a bad record included.
  static const CommandTable table = build_command_table();
  auto request = table.prepare("api_request", {{"request", call.request}}, /*headless=*/true);
  if (!request) return request.failure();
  CommandResult answer = run_command(request.value(), ctx);
  if (!answer) return answer;
  const long long status = answer.value()["status"].get<long long>();
  if (status < 200 || status > 299) return answer;
  const std::string& body = answer.value()["body"].get_ref<const std::string&>();
  ArrayCounter counter;
  if (!Json::sax_parse(body, &counter) || !counter.is_array) return answer;
  if (sodium_init() < 0) return CommandResult::failure("the digest library cannot start");
  Json result = {{"status", status}, {"size", body.size()}, {"count", counter.count}, {"digest", sha256_hex(body)}};
  if (auto made = ctx.sql.execute(call.db, kCatalogTable, Json::array()); !made) return made;
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto written = ctx.sql.execute(call.db, kCatalogWrite, Json::array({call.scope, call.warehouse_id, body, now}));
  if (!written) return written;
  result["changed"] = written.value().value("rowsAffected", 0LL) > 0;
  return CommandResult::success(std::move(result));
}

// A part of the stored catalog's text: {text, next, size, updatedAt}, null
// when none is stored. A reader that sees `updatedAt` change between parts
// started on another list.
CommandResult read_catalog_cache(const ReadCall& call, HostContext& ctx) {
  if (call.offset < 0) return CommandResult::failure("offset must not be negative");
  if (call.limit < 4 || call.limit > kMaxPart) {
    return CommandResult::failure("limit must be 4 to " + std::to_string(kMaxPart) + " bytes");
  }
  if (auto made = ctx.sql.execute(call.db, kCatalogTable, Json::array()); !made) return made;
  auto rows = ctx.sql.select(call.db, kCatalogRow, Json::array({call.scope, call.warehouse_id}));
  if (!rows) return rows;
  if (rows.value().empty()) return CommandResult::success(nullptr);
  const Json& row = rows.value()[0];
  auto part = ctx.sql.text_part(call.db, "pos_product_catalog", "products_json", row["id"].get<long long>(),
                                call.offset, call.limit);
  if (!part) return part;
  Json result = std::move(part).value();
  result["updatedAt"] = row["at"];
  return CommandResult::success(std::move(result));
}

}  // namespace

void add_catalog_commands(CommandTable& table) {
  table.add(command<FetchCall>("api_request_to_catalog_cache", Exec::Worker, fetch_catalog_to_cache));
  table.add(command<ReadCall>("read_catalog_cache", Exec::InOrder, read_catalog_cache));
}

}  // namespace sarivo
