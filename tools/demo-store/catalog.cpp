// Configuration, catalog and customers.
#include "store.h"

namespace demo {

namespace {

// Parameter ?1 is the warehouse; callers append their own conditions and number their values from
// ?2. A product without a stock row in that warehouse is still returned, with stock 0.
const char* kProductSelect = R"sql(
SELECT p.*, u.code AS unit_code, u.name AS unit_name,
       COALESCE((SELECT quantity FROM stock s WHERE s.product_id = p.id AND s.warehouse_id = ?1), 0) AS stock
FROM products p JOIN units u ON u.id = p.unit_id
)sql";

// A product with a non-empty txn_kind keeps no stock. The row must hold a string there, since get
// throws on null.
bool stock_free(const Json& p) { return !p["txn_kind"].get<std::string>().empty(); }

// The price of one unit for the counter: the base unit's promotion applies.
long long unit_price(const Json& product, const Json& unit) {
  // With a promotion of 9000 and a regular price of 10000, the unit with konversi 1 costs 9000. A
  // unit with konversi 12 keeps its own price, even while the promotion runs. A promo_price of 0
  // means no promotion.
  long long promo = product["promo_price"].get<long long>();
  if (promo > 0 && unit["konversi"].get<long long>() == 1) return promo;
  return unit["price"].get<long long>();
}

// Expects a full product row, as it reads the id, promotion and costs from it. Units come in
// rising konversi, so the smallest is first; a product with no units gives an empty array.
Json units_of(Db& db, const Json& product) {
  Json out = Json::array();
  for (const Json& u : db.query("SELECT pu.unit_id, pu.konversi, pu.price, u.code, u.name FROM product_units pu JOIN "
                                "units u ON u.id = pu.unit_id "
                                "WHERE pu.product_id = ?1 ORDER BY pu.konversi",
                                {product["id"]})) {
    // Costs are stored per base unit and scaled by this factor: a cost of 2500 with konversi 12 is
    // shown as 30000. Prices are not scaled, as each unit has its own.
    long long k = u["konversi"].get<long long>();
    // This repeats the condition inside unit_price; change both together, or the flag will
    // disagree with the price shown.
    bool promo = product["promo_price"].get<long long>() > 0 && k == 1;
    out.push_back({{"unit_id", u["unit_id"]},
                   {"unit_code", u["code"]},
                   {"unit_name", u["name"]},
                   {"price", unit_price(product, u)},
                   {"regular_price", u["price"]},
                   {"konversi", k},
                   {"promo_active", promo},
                   {"cost", product["cost"].get<long long>() * k},
                   {"avg_hpp", product["avg_cost"].get<long long>() * k}});
  }
  return out;
}

// Turns a row of kProductSelect into the product shape shared by the search, the desktop list and
// the detail reply. Several values appear under two keys, such as price and unit_price, and must
// stay equal.
Json hit(const Json& p) {
  long long price =
      p["promo_price"].get<long long>() > 0 ? p["promo_price"].get<long long>() : p["price"].get<long long>();
  // Null tells the client that stock is not tracked, which a 0 would confuse with sold out.
  Json stock = stock_free(p) ? Json(nullptr) : Json(p["stock"]);
  return {{"id", p["id"]},
          {"name", p["name"]},
          {"product_name", p["name"]},
          {"code", p["code"]},
          {"product_code", p["code"]},
          {"product_type", p["type"]},
          {"txn_kind", p["txn_kind"]},
          {"unit_price", price},
          {"price", price},
          {"regular_price", p["price"]},
          {"product_unit_code", p["unit_code"]},
          {"unit", p["unit_id"]},
          {"product_unit_id", p["unit_id"]},
          {"available_stock", stock},
          {"quantity", stock},
          {"featured", p["featured"]},
          {"promotion", p["promo_price"].get<long long>() > 0 ? 1 : 0},
          {"views", p["views"]},
          {"image_url", p["image"]}};
}

// Brings a phone number to the local form in which it is stored and compared. "+62 812-345"
// becomes 62812345 and then 0812345. Only a leading 62 is replaced, and running the result through
// again changes nothing, so callers may pass a number that is already normalised.
std::string digits_of(const std::string& phone) {
  std::string d;
  for (char c : phone) {
    if (c >= '0' && c <= '9') d += c;
  }
  if (d.rfind("62", 0) == 0) d = "0" + d.substr(2);
  return d;
}

// The number is normalised here before comparing, so differently written forms of one number
// match. An update passes the customer's own id, so that keeping the same number does not count as
// a duplicate; 0 is passed when there is no customer to leave out.
bool phone_taken(Db& db, const std::string& phone, long long except_id) {
  return db.scalar("SELECT count(*) FROM customers WHERE phone = ?1 AND id != ?2", {digits_of(phone), except_id}) != 0;
}

// Passes on only part of the customer row; text repeats name.
Json customer_hit(const Json& c) {
  return {{"id", c["id"]},
          {"company", c["company"]},
          {"name", c["name"]},
          {"text", c["name"]},
          {"address", c["address"]},
          {"phone", c["phone"]},
          {"payment_term", c["payment_term"]}};
}

}  // namespace

Json payment_method_rows(Db& db) { return db.query("SELECT code, name FROM payment_methods ORDER BY sort"); }

// These settings are fixed and need no database; the config reply embeds them as bank_mutation.
Json bank_mutation_settings() {
  return {{"enabled", true}, {"banks", {"TRANSFER BCA", "TRANSFER MANDIRI"}}, {"can_bypass", true}};
}

// The handlers hold a reference to store.db beyond this call, so the store must outlive the
// routes.
void add_catalog_routes(Routes& routes, Store& store) {
  Db& db = store.db;
  routes.get("/go-api/pos/config", authed(store, [&db](const httplib::Request&, httplib::Response& res, const User& u) {
               Json warehouses = db.query("SELECT id, name, code FROM warehouses ORDER BY id");
               Json billers = db.query("SELECT id, name FROM billers ORDER BY id");
               // This row supplies both the default customer object and its name in settings, so
               // its id must agree with the default_customer value of 1 below.
               Json customer = db.one("SELECT id, name, company FROM customers WHERE id = 1");
               send_json(res, {{"success", true},
                               {"data",
                                {{"user",
                                  {{"id", u.id},
                                   {"username", u.username},
                                   {"email", u.row["email"]},
                                   {"first_name", u.row["first_name"]},
                                   {"last_name", u.row["last_name"]},
                                   {"warehouse_id", u.row["warehouse_id"]},
                                   {"biller_id", u.row["biller_id"]}}},
                                 {"warehouses", warehouses},
                                 {"billers", billers},
                                 {"default_warehouse", 1},
                                 {"default_biller", 1},
                                 {"biller_id", 1},
                                 {"default_customer", customer},
                                 {"settings",
                                  {{"default_customer", 1},
                                   {"default_customer_name", customer["name"]},
                                   {"site_name", "Toko Sarivo Makmur"}}},
                                 {"bank_mutation", bank_mutation_settings()}}}});
             }));

  routes.get("/go-api/payment-methods",
             authed(store, [&db](const httplib::Request&, httplib::Response& res, const User&) {
               send_json(res, {{"success", true}, {"data", {{"rows", payment_method_rows(db)}}}});
             }));

  routes.get(
      "/go-api/pos/products", authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        std::string term = param(req, "term");
        // The limit is 10 when absent and is held between 1 and 100, so 500 becomes 100. A
        // negative value becomes 1; SQLite would read it as no limit at all.
        long long limit =
            std::clamp<long long>(has_param(req, "limit") ? to_int(param(req, "limit"), "limit") : 10, 1, 100);
        // Warehouse 1 is the fallback, the same one the config reply names as default.
        Json warehouse =
            has_param(req, "warehouse_id") ? Json(to_int(param(req, "warehouse_id"), "warehouse_id")) : Json(1);
        // A scanned code matches exactly; typed text matches names and codes.
        Json rows = db.query(std::string(kProductSelect) + " WHERE p.code = ?2", {warehouse, term});
        // The broader search runs only when no code equals the term, so a scan is not mixed with
        // similar products. It puts the most viewed products first. An empty term matches every
        // name here, which gives the most viewed products up to the limit.
        if (rows.empty()) {
          rows = db.query(
              std::string(kProductSelect) +
                  " WHERE p.name LIKE '%' || ?2 || '%' OR p.code LIKE ?2 || '%' ORDER BY p.views DESC, p.name LIMIT ?3",
              {warehouse, term, limit});
        }
        Json out = Json::array();
        for (const Json& p : rows) out.push_back(hit(p));
        send_json(res, out);
      }));

  routes.get("/go-api/pos/desktop/products",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               long long warehouse = to_int(param(req, "warehouse_id"), "warehouse_id");
               // The warehouse has to be checked separately: the product query would accept an
               // unknown one and report every tracked product with stock 0.
               if (db.one("SELECT id FROM warehouses WHERE id = ?1", {warehouse}).is_null()) {
                 throw ApiFailure(404, "Gudang tidak ditemukan.");
               }
               Json out = Json::array();
               // The whole catalog is sent, without a limit, in id order.
               for (const Json& p : db.query(std::string(kProductSelect) + " ORDER BY p.id", {warehouse}))
                 out.push_back(hit(p));
               send_json(res, out);
             }));

  // Eighteen digits at most keep the id within a long long, which holds any number of that length.
  routes.patch(
      R"(/go-api/pos/desktop/products/(\d{1,18})/featured)",
      authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        long long id = path_id(req);
        std::string featured = param(req, "featured");
        if (featured != "0" && featured != "1") throw ApiFailure(422, "Nilai featured harus 0 atau 1.");
        // An UPDATE that matches no row still succeeds, so a missing product must be caught
        // beforehand.
        if (db.one("SELECT id FROM products WHERE id = ?1", {id}).is_null()) {
          throw ApiFailure(404, "Produk tidak ditemukan.");
        }
        db.exec("UPDATE products SET featured = ?1 WHERE id = ?2", {featured == "1" ? 1 : 0, id});
        send_json(res, {{"success", true}, {"featured", featured == "1" ? 1 : 0}, {"message", "Featured diperbarui."}});
      }));

  routes.get("/go-api/pos/product-detail",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               long long id = to_int(param(req, "product_id"), "product_id");
               Json warehouse =
                   has_param(req, "warehouse_id") ? Json(to_int(param(req, "warehouse_id"), "warehouse_id")) : Json(1);
               Json p = db.one(std::string(kProductSelect) + " WHERE p.id = ?2", {warehouse, id});
               if (p.is_null())
                 return send_json(res, {{"status", "error"}, {"message", "Produk tidak ditemukan."}}, 404);
               // The row was read before this, so the reply shows the earlier count: with 4
               // stored, the client sees 4 and the table then holds 5. The search sorts by this
               // count, so opening a product moves it up.
               db.exec("UPDATE products SET views = views + 1 WHERE id = ?1", {id});
               Json item = hit(p);
               // Adds the detail fields to the search shape. The konversi of 1 goes with the base
               // price that hit puts in, while the other units and their prices are in
               // available_units.
               item.update({{"option_id", nullptr},
                            {"tax_rate_id", nullptr},
                            {"item_tax", 0},
                            {"unit_code", p["unit_code"]},
                            {"konversi", 1},
                            {"fee", p["fee"]},
                            {"admin", p["admin"]},
                            {"cost_price", p["cost"]},
                            {"avg_hpp", p["avg_cost"]},
                            {"alert_quantity", p["alert_quantity"]},
                            {"available_units", units_of(db, p)}});
               send_json(res, {{"status", "success"}, {"item", item}});
             }));

  routes.get("/go-api/pos/product-last-prices",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               long long product = to_int(param(req, "product_id"), "product_id");
               long long customer = to_int(param(req, "customer_id"), "customer_id");
               // Returns one row per unit, taken from the sale item with the highest id for this
               // product and customer. If items 10 and 25 used one unit and item 14 another, rows
               // 25 and 14 remain. The unit is compared with IS because = is never true for two
               // nulls, which would lose items without a unit.
               Json rows = db.query(R"sql(
SELECT si.unit_id, si.unit_code, si.unit_price AS last_customer_price FROM sale_items si JOIN sales s ON s.id = si.sale_id
WHERE si.product_id = ?1 AND s.customer_id = ?2 AND si.id = (
  SELECT max(x.id) FROM sale_items x JOIN sales y ON y.id = x.sale_id
  WHERE x.product_id = si.product_id AND y.customer_id = s.customer_id AND x.unit_id IS si.unit_id))sql",
                                    {product, customer});
               send_json(res, {{"status", "success"}, {"last_prices", rows}});
             }));

  routes.post("/go-api/pos/cart-correction",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                // With exceptions turned off, broken JSON gives a discarded value that is not an
                // object, so it ends in the same 422 as a wrong shape.
                Json body = Json::parse(req.body, nullptr, false);
                if (!body.is_object() || !body.contains("items") || !body["items"].is_array()) {
                  throw ApiFailure(422, "Format koreksi keranjang tidak valid.");
                }
                // A missing warehouse and an explicit null both mean warehouse 1; other values
                // must pass id_of.
                Json warehouse = body.contains("warehouse_id") && !body["warehouse_id"].is_null()
                                     ? Json(id_of(body["warehouse_id"], "warehouse_id"))
                                     : Json(1);
                Json items = Json::array();
                for (const Json& line : body["items"]) {
                  // This check has to precede value(), which throws its own type error on anything
                  // but an object.
                  if (!line.is_object()) throw ApiFailure(422, "Format koreksi keranjang tidak valid.");
                  Json id = line.value("product_id", Json());
                  // An id that is not a whole number names no product.
                  long long wanted = 0;
                  // A refused id leaves wanted at 0, so the line goes through the normal lookup
                  // and one bad id does not fail the whole cart. Only ApiFailure is absorbed;
                  // other errors still end the request.
                  try {
                    wanted = id_of(id, "product_id");
                  } catch (const ApiFailure&) {
                  }
                  Json p = db.one(std::string(kProductSelect) + " WHERE p.id = ?2", {warehouse, wanted});
                  // The id is echoed as it was sent, even if malformed, so the client can tell
                  // which line it belongs to.
                  if (p.is_null()) {
                    items.push_back({{"product_id", id}, {"found", false}});
                    continue;
                  }
                  // Each line gets its own entry in the order sent, repeated products included.
                  // The entry reports current stock and prices; quantities in the cart are not
                  // compared with them here.
                  items.push_back({{"product_id", p["id"]},
                                   {"found", true},
                                   {"quantity", stock_free(p) ? Json(nullptr) : Json(p["stock"])},
                                   {"cost_price", p["cost"]},
                                   {"avg_hpp", p["avg_cost"]},
                                   {"available_units", units_of(db, p)}});
                }
                send_json(res, {{"status", "success"}, {"items", items}});
              }));
}

void add_customer_routes(Routes& routes, Store& store) {
  Db& db = store.db;
  routes.get(
      "/go-api/pos/customers", authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        std::string term = param(req, "term");
        // Works as in the product search, with a default of 7 and a ceiling of 50.
        long long limit =
            std::clamp<long long>(has_param(req, "limit") ? to_int(param(req, "limit"), "limit") : 7, 1, 50);
        Json out = Json::array();
        // An empty term matches every name, so the list then starts with the first customers by
        // name. The phone condition applies only to a non-empty term, which is compared as typed
        // with the stored digits.
        for (const Json& c :
             db.query("SELECT * FROM customers WHERE name LIKE '%' || ?1 || '%' OR company LIKE '%' || ?1 || '%' "
                      "OR (?1 != '' AND phone LIKE '%' || ?1 || '%') ORDER BY name LIMIT ?2",
                      {term, limit})) {
          out.push_back(customer_hit(c));
        }
        send_json(res, out);
      }));

  routes.get(
      "/go-api/customers/form-config", authed(store, [](const httplib::Request&, httplib::Response& res, const User&) {
        // The reply is constant. Its default groups of 1 match what customer creation uses when no
        // group is given.
        send_json(res, {{"success", true},
                        {"data",
                         {{"defaults", {{"customer_group", 1}, {"price_group", 1}, {"limit_hutang", 0}}},
                          {"customer_groups", {{{"id", 1}, {"name", "Umum"}}, {{"id", 2}, {"name", "Grosir"}}}},
                          {"price_groups", {{{"id", 1}, {"name", "Eceran"}}, {{"id", 2}, {"name", "Grosir"}}}}}}});
      }));

  routes.post("/go-api/customers",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                std::string name = param(req, "name"), company = param(req, "company");
                // Either name is enough; when only the company is given, it is stored as the name
                // as well.
                if (name.empty() && company.empty()) throw ApiFailure(422, "Nama pelanggan wajib diisi.");
                std::string phone = digits_of(param(req, "phone"));
                // The check applies to the normalised number, so 62811234567 passes as 0811234567,
                // which has exactly ten digits. The phone is therefore required: an empty one
                // fails on length.
                if (phone.size() < 10 || phone.rfind("08", 0) != 0) throw ApiFailure(422, "Nomor HP/WA tidak valid.");
                // Duplicates are refused only when the client asks for it with the value 1;
                // otherwise two customers may share a number.
                if (param(req, "validate_phone_unique") == "1" && phone_taken(db, phone, 0)) {
                  throw ApiFailure(422, "Nomor HP/WA sudah digunakan pelanggan lain.");
                }
                // An empty field counts as 0, while other text has to pass to_int. For the two
                // groups, max then lifts 0 or a negative number to group 1; payment_term and
                // limit_hutang keep the 0.
                auto optional_int = [&](const char* field) {
                  std::string v = param(req, field);
                  return v.empty() ? 0 : to_int(v, field);
                };
                // For this insert, exec returns the id of the new row, which is used to read it
                // back.
                long long id = db.exec(
                    "INSERT INTO customers (name, company, phone, address, city, email, customer_group, price_group, "
                    "payment_term, limit_hutang) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                    {name.empty() ? company : name, company, phone, param(req, "address"), param(req, "city"),
                     param(req, "email"), std::max<long long>(optional_int("customer_group"), 1),
                     std::max<long long>(optional_int("price_group"), 1), optional_int("payment_term"),
                     optional_int("limit_hutang")});
                // The reply is built from the stored row, so the client sees the normalised phone
                // and the name that was filled in.
                Json c = db.one("SELECT * FROM customers WHERE id = ?1", {id});
                send_json(res, {{"success", true},
                                {"message", "Pelanggan berhasil ditambahkan."},
                                {"id", id},
                                {"data",
                                 {{"id", id},
                                  {"name", c["name"]},
                                  {"company", c["company"]},
                                  {"phone", c["phone"]},
                                  {"address", c["address"]},
                                  {"payment_term", c["payment_term"]}}}});
              }));

  routes.get("/go-api/customers/check-phone",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               // Without a customer_id the number is compared with all customers; with one, that
               // customer is left out, as when editing. Only duplicates are judged here, while
               // length and prefix are checked on saving.
               std::string id = param(req, "customer_id");
               bool available = !phone_taken(db, param(req, "phone"), id.empty() ? 0 : to_int(id, "customer_id"));
               send_json(res,
                         {{"success", true},
                          {"available", available},
                          {"message", available ? "Nomor tersedia." : "Nomor HP/WA sudah digunakan pelanggan lain."}});
             }));

  routes.patch(R"(/go-api/customers/(\d{1,18}))",
               authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                 long long id = path_id(req);
                 // This comes first, so an unknown customer gives 404 even if the phone is invalid
                 // too, and the UPDATE below always has a row to change.
                 if (db.one("SELECT id FROM customers WHERE id = ?1", {id}).is_null()) {
                   throw ApiFailure(404, "Pelanggan tidak ditemukan.");
                 }
                 std::string phone = digits_of(param(req, "phone"));
                 if (phone.size() < 10 || phone.rfind("08", 0) != 0) throw ApiFailure(422, "Nomor HP/WA tidak valid.");
                 // Passing the id lets a customer save the number they already have.
                 if (param(req, "validate_phone_unique") == "1" && phone_taken(db, phone, id)) {
                   throw ApiFailure(422, "Nomor HP/WA sudah digunakan pelanggan lain.");
                 }
                 // Only the phone changes, in its normalised form; other fields sent along are
                 // ignored.
                 db.exec("UPDATE customers SET phone = ?1 WHERE id = ?2", {phone, id});
                 send_json(res, {{"success", true}, {"message", "Nomor pelanggan diperbarui."}});
               }));
}

}  // namespace demo
