// Held carts ("Open Orders"): listed, resumed and deleted by their cashier.
#include "sales.h"

namespace demo {

// Lets a cashier page through held carts, load one back with its lines, and delete it. The three
// handlers read the same open_orders table and match on the calling user's id, so a cart held by
// someone else answers like one that does not exist. Loading a cart leaves its row in place, so
// removing it takes a separate DELETE call. The handlers keep a reference to the store's database,
// so the store must outlive the routes.
void add_open_order_routes(Routes& routes, Store& store) {
  Db& db = store.db;
  routes.get(
      "/go-api/pos/open-orders",
      authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
        // A missing page means 1, and zero or a negative page is raised to 1, which keeps the
        // OFFSET below from going negative.
        long long page = std::max<long long>(has_param(req, "page") ? to_int(param(req, "page"), "page") : 1, 1);
        long long per =
            std::clamp<long long>(has_param(req, "per_page") ? to_int(param(req, "per_page"), "per_page") : 10, 1, 100);
        // Newest carts come first. Page 3 with 10 per page skips (3 - 1) * 10 = 20 rows and
        // returns the next 10 at most.
        Json rows = db.query(
            "SELECT id, note AS suspend_note, customer_name AS customer, customer_name, date, total FROM open_orders "
            "WHERE user_id = ?1 ORDER BY id DESC LIMIT ?2 OFFSET ?3",
            {u.id, per, (page - 1) * per});
        for (Json& r : rows) {
          std::string digits = std::to_string(r["total"].get<long long>()), grouped;
          // A dot goes in wherever the number of digits still to come is a multiple of three. For
          // 1250000 that is before the second digit (6 left) and the fifth (3 left), giving
          // 1.250.000. The i > 0 test stops 250000 from starting with a dot.
          for (size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
            grouped += digits[i];
          }
          r["total_formatted"] = grouped;
        }
        // The total counts the user's carts across the whole table, not just this page, so a
        // client can work out how many pages there are.
        send_json(res, {{"success", true},
                        {"bills", rows},
                        {"total", db.scalar("SELECT count(*) FROM open_orders WHERE user_id = ?1", {u.id})}});
      }));

  routes.get(R"(/go-api/pos/open-orders/(\d{1,18}))",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
               // The inner join means a cart whose customer row is gone is reported as not found
               // too.
               Json o = db.one(
                   "SELECT o.*, c.name AS customer, c.phone AS customer_phone, c.payment_term FROM open_orders o "
                   "JOIN customers c ON c.id = o.customer_id WHERE o.id = ?1 AND o.user_id = ?2",
                   {path_id(req), u.id});
               if (o.is_null()) throw ApiFailure(404, "Open Order tidak ditemukan.");
               Json items = Json::array();
               // The cart lines are stored as JSON text in one column, so they must be parsed
               // before use; malformed text throws here.
               for (const Json& i : Json::parse(o["items"].get<std::string>())) {
                 Json unit =
                     db.one("SELECT name FROM units WHERE id = ?1", {number(i.value("product_unit_id", Json()))});
                 // The fallbacks apply to keys absent from the stored line: konversi becomes 1,
                 // the discount and fees 0, and real_unit_price takes unit_price. A unit id with
                 // no row in units gives a null unit name instead of failing the whole cart.
                 items.push_back({{"product_id", i.value("product_id", Json())},
                                  {"product_unit_id", i.value("product_unit_id", Json())},
                                  {"product_name", i.value("product_name", Json())},
                                  {"quantity", i.value("quantity", Json())},
                                  {"real_unit_price", i.value("real_unit_price", i.value("unit_price", Json()))},
                                  {"product_unit_name", unit.is_null() ? Json() : unit["name"]},
                                  {"product_unit_code", i.value("product_unit_code", Json())},
                                  {"konversi", i.value("konversi", Json(1))},
                                  {"item_discount", i.value("item_discount", Json(0))},
                                  {"fee", i.value("fee", Json(0))},
                                  {"admin", i.value("admin", Json(0))},
                                  {"serial_no", i.value("serial_no", "")},
                                  {"expired_product", i.value("expired_product", "")}});
               }
               send_json(res, {{"success", true},
                               {"sale",
                                {{"id", o["id"]},
                                 {"customer_id", o["customer_id"]},
                                 {"customer", o["customer_name"]},
                                 {"customer_name", o["customer_name"]},
                                 {"customer_phone", o["customer_phone"]},
                                 {"payment_term", o["payment_term"]},
                                 {"warehouse_id", o["warehouse_id"]},
                                 {"biller_id", o["biller_id"]},
                                 {"note", o["note"]},
                                 {"staff_note", o["staff_note"]}}},
                               {"items", items}});
             }));

  routes.del(R"(/go-api/pos/open-orders/(\d{1,18}))",
                authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                  long long id = path_id(req);
                  // This lookup is what ties the cart to its cashier. The DELETE below filters on
                  // the id alone, so it must not run before this check has passed.
                  if (db.one("SELECT id FROM open_orders WHERE id = ?1 AND user_id = ?2", {id, u.id}).is_null()) {
                    throw ApiFailure(404, "Open Order tidak ditemukan.");
                  }
                  db.exec("DELETE FROM open_orders WHERE id = ?1", {id});
                  send_json(res, {{"success", true}, {"message", "Open Order dihapus."}});
                }));

}

}  // namespace demo
