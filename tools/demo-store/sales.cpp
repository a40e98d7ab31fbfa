// Counter sales and held carts, the sales list, a sale's detail, print data
// and public invoice.
#include "sales.h"

namespace demo {

namespace {

// A kind in this list is priced from its quantity plus fee and admin instead of the unit price,
// and takes nothing from stock. A kind that is neither listed here, empty nor "stock" is priced
// like goods but moves no stock either.
const std::vector<std::string> kNominalKinds = {"tarik_tunai", "transfer_tunai", "topup", "digital"};

// One checked cart line, filled by price_lines and written to sale_items by submit_sale. qty is in
// the chosen unit; qty × konversi is the same quantity in stock units.
struct Line {
  Json product;
  std::string name;
  long long unit_id = 0;
  std::string unit_code;
  long long konversi = 1;
  double qty = 0;
  long long price = 0, discount = 0, fee = 0, admin = 0, subtotal = 0;
  std::string kind, serial_no, expired_product;
};

// price × quantity in thousandths, rounded to the rupiah; 422 beyond what the store keeps.
long long line_amount(long long unit, double qty, const std::string& name) {
  // Quantities count to three decimals: 1.25 becomes 1250. From here the sum uses whole numbers
  // 128 bits wide, so a huge product reaches the limit check instead of overflowing before it.
  __int128 milli = static_cast<__int128>(std::llround(qty * 1000));
  // Adding 500 before dividing rounds half a rupiah up: a price of 333 at quantity 0.5 gives
  // 166500, then 167000, then 167.
  __int128 total = (static_cast<__int128>(unit) * milli + 500) / 1000;
  if (total > kMaxAmount) throw ApiFailure(422, "Jumlah " + name + " melebihi batas yang dapat disimpan.");
  return static_cast<long long>(total);
}

// Checks every line against the catalog and prices it; the server's numbers count.
std::vector<Line> price_lines(Db& db, const Json& products, long long warehouse, bool check_stock) {
  if (products.empty()) throw ApiFailure(422, "Keranjang kosong.");
  std::vector<Line> lines;
  // Need per product in stock units, summed over the lines because one product may appear several
  // times. Two boxes of 12 and 5 loose pieces need 29, which checking line by line would miss.
  std::map<long long, double> needed;
  for (const Json& item : products) {
    if (!item.is_object()) throw ApiFailure(422, "Daftar produk tidak valid.");
    Line l;
    long long product_id = id_of(item.value("product_id", Json()), "product_id");
    l.product = db.one("SELECT * FROM products WHERE id = ?1", {product_id});
    if (l.product.is_null()) throw ApiFailure(422, "Produk " + std::to_string(product_id) + " tidak ditemukan.");
    std::string name = l.product["name"];
    Json unit_id = item.value("product_unit_id", Json());
    // Without product_unit_id the product's own unit is taken. Either way product_units must hold
    // a row for that product and unit, so a unit the product is not sold in is refused.
    Json unit = db.one(
        "SELECT pu.*, u.code FROM product_units pu JOIN units u ON u.id = pu.unit_id WHERE pu.product_id = ?1 AND "
        "pu.unit_id = ?2",
        {l.product["id"], unit_id.is_null() ? l.product["unit_id"] : Json(id_of(unit_id, "product_unit_id"))});
    if (unit.is_null()) throw ApiFailure(422, "Satuan " + name + " tidak dikenal.");
    l.unit_id = unit["unit_id"];
    l.unit_code = unit["code"];
    // A factor of zero or less counts as 1, so a line cannot need zero or negative stock because
    // of its unit.
    l.konversi = std::max<long long>(unit["konversi"].get<long long>(), 1);
    l.kind = kind_of(l.product["txn_kind"]);
    // The sent name goes on the sale line, while the catalog name stays in use for error messages.
    // An empty sent name falls back to the catalog's.
    l.name = item.contains("product_name") ? text_of(item["product_name"], "product_name") : name;
    if (l.name.empty()) l.name = name;
    l.serial_no = text_of(item.value("serial_no", Json()), "serial_no");
    l.expired_product = text_of(item.value("expired_product", Json()), "expired_product");
    // The quantity in the chosen unit, when sent; else the plain quantity.
    const Json unit_quantity = item.value("unit_quantity", Json());
    // Caught and thrown again so that the message names the product, which quantity_of does not
    // know.
    try {
      l.qty = quantity_of(unit_quantity.is_null() ? item.value("quantity", Json()) : unit_quantity, "quantity");
    } catch (const ApiFailure&) {
      throw ApiFailure(422, "Jumlah " + name + " tidak valid.");
    }
    l.price = amount_of(item.value("unit_price", Json(0)), "unit_price");
    l.discount = amount_of(item.value("item_discount", Json(0)), "item_discount");
    l.fee = amount_of(item.value("fee", Json(0)), "fee");
    l.admin = amount_of(item.value("admin", Json(0)), "admin");
    // The discount is per unit, so it is compared with the unit price. This keeps price minus
    // discount at zero or more for line_amount.
    if (l.discount > l.price) throw ApiFailure(422, "Harga " + name + " tidak valid.");
    if (nominal(l.kind)) {
      // The nominal is a whole amount of rupiah per unit.
      if (std::trunc(l.qty) != l.qty) throw ApiFailure(422, "Jumlah " + name + " tidak valid.");
      // For nominal kinds konversi stands in for the price: factor 1, quantity 50000, fee 1000 and
      // admin 1000 give 52000. Unit price and discount are kept on the line but do not enter the
      // subtotal.
      l.subtotal = checked_sum(checked_sum(line_amount(l.konversi, l.qty, name), l.fee), l.admin);
    } else {
      // Price 3000, discount 500 and quantity 3 give 7500. Fee and admin are stored with such a
      // line but not added to it.
      l.subtotal = line_amount(l.price - l.discount, l.qty, name);
    }
    // The same test decides in submit_sale which lines reduce stock. Change both together, or
    // stock is taken unchecked or checked and never taken.
    if (l.kind.empty() || l.kind == "stock") needed[l.product["id"]] += l.qty * l.konversi;
    lines.push_back(std::move(l));
  }
  if (check_stock) {
    for (const auto& [id, qty] : needed) {
      Json s = db.one(
          "SELECT s.quantity, p.name FROM stock s JOIN products p ON p.id = s.product_id WHERE s.product_id = ?1 AND "
          "s.warehouse_id = ?2",
          {id, warehouse});
      // A product without a stock row in this warehouse counts as having none. No name comes back
      // in that case either, so the message below shows the product id.
      double have = s.is_null() ? 0 : s["quantity"].get<double>();
      if (have < qty) {
        std::string name = s.is_null() ? std::to_string(id) : s["name"].get<std::string>();
        throw ApiFailure(
            422, "Stok " + name + " tidak cukup (tersedia " + std::to_string(static_cast<long long>(have)) + ").");
      }
    }
  }
  return lines;
}

// Adds subtotals that are already rounded line by line, so the total equals the sum of the stored
// lines.
long long total_of(const std::vector<Line>& lines) {
  long long total = 0;
  for (const auto& l : lines) total = checked_sum(total, l.subtotal);
  return total;
}

// The table name is joined into the SQL because a parameter cannot stand for a table; pass
// literals only. An empty id is refused before to_int is called on it.
void require_row(Db& db, const char* table, const std::string& id, const std::string& what) {
  if (id.empty() || db.one(std::string("SELECT id FROM ") + table + " WHERE id = ?1", {to_int(id, what)}).is_null()) {
    throw ApiFailure(422, what + " tidak ditemukan.");
  }
}

// Checks and prices the cart but reads no stock level, needs no open register and takes no
// payment. It stores the products list as it was sent, not the priced lines, so the total is a
// snapshot from the moment of holding.
void hold_sale(Db& db, const httplib::Request& req, httplib::Response& res, const User& user) {
  Json products = parse_list(param(req, "products"), "produk");
  long long warehouse = to_int(param(req, "warehouse_id"), "warehouse_id");
  auto lines = price_lines(db, products, warehouse, false);
  long long total = total_of(lines);
  std::string note = param(req, "suspend_note");
  if (note.empty()) note = param(req, "pos_note");
  long long id = db.exec(
      "INSERT INTO open_orders (user_id, date, customer_id, customer_name, warehouse_id, biller_id, note, staff_note, "
      "total, items) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      {user.id, now_text(), to_int(param(req, "customer_id"), "customer_id"), param(req, "customer_name"), warehouse,
       to_int(param(req, "biller_id"), "biller_id"), note, param(req, "staff_note"), total, products.dump()});
  send_json(res, {{"success", true}, {"message", "Transaksi disimpan sebagai Open Order."}, {"id", id}});
}

// Checks the parties, register, lines, total and payments before the sales row is inserted,
// because the item and payment rows need its id. Stock, points and the held cart are changed after
// that.
void submit_sale(Db& db, const httplib::Request& req, httplib::Response& res, const User& user) {
  require_row(db, "customers", param(req, "customer_id"), "Pelanggan");
  require_row(db, "warehouses", param(req, "warehouse_id"), "Gudang");
  require_row(db, "billers", param(req, "biller_id"), "Biller");
  long long customer = to_int(param(req, "customer_id"), "customer_id");
  long long warehouse = to_int(param(req, "warehouse_id"), "warehouse_id");
  long long register_id = open_register_id(db, user.id);
  if (register_id == 0) throw ApiFailure(422, "Kasir belum dibuka. Buka kasir terlebih dahulu.");

  auto lines = price_lines(db, parse_list(param(req, "products"), "produk"), warehouse, true);
  long long total = total_of(lines);
  // The client's total is optional and serves as a cross-check. A cashier who saw another amount
  // gets an error instead of a sale at a different price.
  if (has_param(req, "grand_total") && to_int(param(req, "grand_total"), "grand_total") != total) {
    throw ApiFailure(422, "Total penjualan tidak sesuai: server menghitung Rp" + std::to_string(total) + ".");
  }

  Json payments = parse_list(param(req, "payments"), "pembayaran");
  long long paid = 0;
  // One payment as it will be stored: tendered is what was handed over, booked the part that
  // counts toward the sale, change the rest. index is the position in the sent list, kept because
  // zero payments are skipped and uploads are named by that position.
  struct Booked {
    size_t index;
    std::string method;
    long long tendered, change, booked;
    std::string note;
  };
  std::vector<Booked> booked;
  for (size_t i = 0; i < payments.size(); ++i) {
    const Json& p = payments[i];
    if (!p.is_object()) throw ApiFailure(422, "Daftar pembayaran tidak valid.");
    long long amount = amount_of(p.value("amount", Json(0)), "amount");
    // An empty payment row is dropped before its method is looked at, so it need not name one.
    if (amount == 0) continue;
    std::string method = text_of(p.value("paid_by", Json()), "paid_by");
    require_method(db, method);
    // The flag is accepted as text "1", number 1 or true; anything else, a missing field included,
    // means no bypass.
    const Json bypass = p.value("bank_mutation_bypass", Json());
    check_transfer(db, method, amount, text_of(p.value("bank_mutation_token", Json()), "bank_mutation_token"),
                   bypass == "1" || bypass == 1 || bypass == true,
                   text_of(p.value("bank_mutation_bypass_reason", Json()), "bank_mutation_bypass_reason"));
    // The change is capped at the amount, so amount minus change cannot go below zero. With a
    // total of 80000 and 50000 already booked, a second payment of 50000 with change 20000 books
    // 30000, and nothing stays due.
    long long change = std::min(amount_of(p.value("balance_amount", Json(0)), "balance_amount"), amount);
    long long due = std::max<long long>(total - paid, 0);
    long long take = std::min(amount - change, due);
    paid += take;
    // The stored change is amount minus booked, not the figure that was sent, so booked plus
    // change equals tendered. If the client sent no change in that case, 20000 is still recorded.
    booked.push_back({i, method, amount, amount - take, take, text_of(p.value("payment_note", Json()), "payment_note")});
  }
  std::string status = status_of(paid, total);
  // Customer 1 is the walk-in customer that seed_shop creates, so a debt on that record could not
  // be traced to a person.
  if (status != "paid" && customer == 1) {
    throw ApiFailure(422, "Penjualan yang belum lunas harus memakai pelanggan terdaftar.");
  }

  std::string ref = reference(db, "SALE/POS");
  // One point for each full 10000 of the total: 125000 earns 12 and 9999 earns none. A sale on
  // credit earns them on its whole total as well.
  long long points = customer == 1 ? 0 : total / 10000;
  // Parameter 10 is bound twice because total and grand_total are the same figure here; no charge
  // or discount applies to the sale as a whole.
  long long sale_id = db.exec(
      "INSERT INTO sales (reference_no, date, customer_id, warehouse_id, biller_id, user_id, register_id, note, "
      "staff_note, "
      "total, grand_total, paid, sale_status, payment_status, due_date, points) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, 'completed', ?12, ?13, ?14)",
      {ref, now_text(), customer, warehouse, to_int(param(req, "biller_id"), "biller_id"), user.id, register_id,
       param(req, "pos_note"), param(req, "staff_note"), total, paid, status, param(req, "due_date"), points});
  // Code, name, unit and prices are copied into the item row, so later catalog changes do not
  // alter what an old sale shows.
  for (const auto& l : lines) {
    db.exec(
        "INSERT INTO sale_items (sale_id, product_id, product_code, product_name, txn_kind, unit_id, unit_code, "
        "quantity, "
        "konversi, unit_price, item_discount, fee, admin, subtotal, serial_no, expired_product) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        {sale_id, l.product["id"], l.product["code"], l.name, l.kind, l.unit_id, l.unit_code, l.qty, l.konversi,
         l.price, l.discount, l.fee, l.admin, l.subtotal, l.serial_no, l.expired_product});
    if (l.kind.empty() || l.kind == "stock") {
      // Stock is kept in stock units: selling 2 boxes of 12 takes off 24, not 2.
      db.exec("UPDATE stock SET quantity = quantity - ?1 WHERE product_id = ?2 AND warehouse_id = ?3",
              {l.qty * l.konversi, l.product["id"], warehouse});
    }
  }
  for (const auto& b : booked) {
    std::string attachment;
    // The upload for the third payment in the sent list is payment_attachment_2. Without a file
    // the attachment stays empty, which the detail route reports as a null address.
    auto file = req.files.find("payment_attachment_" + std::to_string(b.index));
    if (file != req.files.end() && !file->second.filename.empty()) {
      attachment = store_attachment(db, file->second, "sale-" + std::to_string(sale_id));
    }
    db.exec(
        "INSERT INTO payments (sale_id, date, paid_by, amount, pos_paid, pos_balance, reference_no, note, user_id, "
        "register_id, attachment) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {sale_id, now_text(), b.method, b.booked, b.tendered, b.change, reference(db, "IPAY"), b.note, user.id,
         register_id, attachment});
  }
  if (points > 0) db.exec("UPDATE customers SET award_points = award_points + ?1 WHERE id = ?2", {points, customer});
  // A resumed cart sends the id of its open order, which is removed once the sale's own rows have
  // been written.
  if (std::string held = param(req, "delete_id"); !held.empty()) {
    db.exec("DELETE FROM open_orders WHERE id = ?1", {to_int(held, "delete_id")});
  }
  send_json(res, {{"success", true},
                  {"message", "Penjualan berhasil disimpan."},
                  {"reference_no", ref},
                  {"sale_id", sale_id},
                  {"payment_status", status},
                  {"data", {{"sale_id", sale_id}, {"reference_no", ref}}}});
}

}  // namespace

// With exceptions turned off, malformed text yields a discarded value that is not an array, so bad
// JSON and JSON of another type get the same 422. An empty array passes: price_lines refuses it,
// while for payments it means nothing was paid.
Json parse_list(const std::string& text, const char* what) {
  Json list = Json::parse(text, nullptr, false);
  if (!list.is_array()) throw ApiFailure(422, std::string("Daftar ") + what + " tidak valid.");
  return list;
}

// Removes a leading "txn:", so "txn:topup" and "topup" both become "topup". Null or any other
// value that is not text becomes empty, which counts as ordinary goods.
std::string kind_of(const Json& v) {
  std::string k = v.is_string() ? v.get<std::string>() : "";
  if (k.rfind("txn:", 0) == 0) k = k.substr(4);
  return k;
}

// Compares exactly, so a value with the "txn:" prefix must go through kind_of first.
bool nominal(const std::string& kind) {
  return std::find(kNominalKinds.begin(), kNominalKinds.end(), kind) != kNominalKinds.end();
}

// For a total of 50000, paying 0 is due, 20000 is partial and 50000 is paid. A total of zero is
// paid without any payment.
std::string status_of(long long paid, long long total) {
  return paid >= total ? "paid" : (paid > 0 ? "partial" : "due");
}

// The joins are inner joins, so a sale whose customer, biller or user row is gone also ends in the
// 404. payment_methods is null when the sale has no payments.
Json sale_row(Db& db, long long id) {
  Json s = db.one(R"sql(
SELECT s.*, c.name AS customer, c.company AS customer_company, b.name AS biller, u.first_name, u.last_name,
  (SELECT group_concat(DISTINCT paid_by) FROM payments p WHERE p.sale_id = s.id) AS payment_methods
FROM sales s JOIN customers c ON c.id = s.customer_id JOIN billers b ON b.id = s.biller_id JOIN users u ON u.id = s.user_id
WHERE s.id = ?1)sql",
                  {id});
  if (s.is_null()) throw ApiFailure(404, "Penjualan tidak ditemukan.");
  return s;
}

long long balance_of(const Json& sale) { return sale["grand_total"].get<long long>() - sale["paid"].get<long long>(); }

// Only sales with something still open are summed, so an overpaid sale would not reduce the debt
// of another. A customer without open sales gets 0.
long long customer_debt(Db& db, const Json& customer_id) {
  Json v =
      db.scalar("SELECT COALESCE(sum(grand_total - paid), 0) FROM sales WHERE customer_id = ?1 AND paid < grand_total",
                {customer_id});
  return v.is_null() ? 0 : number(v);
}

// Nothing is stored: the token is recomputed from the key and the sale id, so one sale keeps one
// address. A new jwt_key ends all addresses given out before. The 32 characters must match the
// pattern of the invoice route below.
std::string invoice_token(const Store& store, long long sale_id) {
  return sha256_hex(store.settings.jwt_key + "invoice" + std::to_string(sale_id)).substr(0, 32);
}

// The handlers hold references to the store and its database, so the store must outlive the
// routes.
void add_sale_routes(Routes& routes, Store& store) {
  Db& db = store.db;
  routes.post("/go-api/pos/sales",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                // Holding and selling share one address; any value of suspend other than "1" makes
                // it a real sale.
                if (param(req, "suspend") == "1") return hold_sale(db, req, res, u);
                submit_sale(db, req, res, u);
              }));

  routes.get(
      "/go-api/sales", authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        long long start = has_param(req, "start") ? to_int(param(req, "start"), "start") : 0;
        // The page size defaults to 25 and is held between 1 and 200, so a request for 0 or 5000
        // rows gets 1 or 200.
        long long length =
            std::clamp<long long>(has_param(req, "length") ? to_int(param(req, "length"), "length") : 25, 1, 200);
        std::string search = param(req, "search[value]");
        if (search.empty()) search = param(req, "search");
        // The condition that is true for all rows lets each filter start with AND, whichever comes
        // first.
        std::string where = " WHERE 1=1";
        Json values = Json::array();
        // Every "?" of a clause stands for its one value.
        auto add = [&](const std::string& clause, const Json& v) {
          // The value is added before its number is taken, since SQL parameters count from 1. If
          // the search is the second filter, both of its marks become ?2 and the text is bound
          // once. Clauses go into the SQL as they are, so they must be literals.
          values.push_back(v);
          std::string n = "?" + std::to_string(values.size());
          std::string c;
          for (char ch : clause) {
            if (ch == '?') {
              c += n;
            } else {
              c += ch;
            }
          }
          where += " AND " + c;
        };
        if (has_param(req, "warehouse_id"))
          add("s.warehouse_id = ?", to_int(param(req, "warehouse_id"), "warehouse_id"));
        if (!search.empty()) add("(s.reference_no LIKE '%' || ? || '%' OR c.name LIKE '%' || ? || '%')", search);
        // Cutting the time off the sale's date makes both ends inclusive: a sale at 23:00 on the
        // end date is still listed.
        if (!param(req, "start_date").empty()) add("date(s.date) >= ?", param(req, "start_date"));
        if (!param(req, "end_date").empty()) add("date(s.date) <= ?", param(req, "end_date"));
        // "unpaid" covers both due and partial sales. Any other text leaves the list unfiltered.
        std::string status = param(req, "payment_status");
        if (status == "paid") where += " AND s.payment_status = 'paid'";
        if (status == "unpaid") where += " AND s.payment_status != 'paid'";
        if (!param(req, "sale_status").empty()) add("s.sale_status = ?", param(req, "sale_status"));
        std::string from =
            " FROM sales s JOIN customers c ON c.id = s.customer_id JOIN billers b ON b.id = s.biller_id JOIN users u "
            "ON u.id = s.user_id";
        // Counted while values holds the filters alone, so the parameters match this statement and
        // the count covers all matching sales, not one page.
        Json total = db.scalar("SELECT count(*)" + from + where, values);
        // The order matters, because the query takes its limit from the last but one value and its
        // offset from the last. With two filters these are ?3 and ?4.
        values.push_back(length);
        values.push_back(start);
        Json rows = db.query(
            "SELECT s.id, s.reference_no, s.date, c.name AS customer, c.name AS customer_name, b.name AS biller, "
            "u.first_name || ' ' || u.last_name AS created_by, s.grand_total, s.paid, s.grand_total - s.paid AS "
            "balance, "
            "s.payment_status, s.sale_status, "
            "COALESCE((SELECT group_concat(DISTINCT paid_by) FROM payments p WHERE p.sale_id = s.id), '') AS "
            "payment_methods" +
                from + where + " ORDER BY s.id DESC LIMIT ?" + std::to_string(values.size() - 1) + " OFFSET ?" +
                std::to_string(values.size()),
            values);
        send_json(res, {{"draw", 1}, {"recordsTotal", total}, {"recordsFiltered", total}, {"data", rows}});
      }));

  // At most 18 digits are matched, so the id fits a 64-bit integer.
  routes.get(R"(/go-api/sales/(\d{1,18})/detail)",
             authed(store, [&db, &store](const httplib::Request& req, httplib::Response& res, const User&) {
               Json s = sale_row(db, path_id(req));
               Json rows = db.query(
                   "SELECT id, product_name, quantity, quantity AS unit_quantity, unit_code AS product_unit_code, "
                   "unit_price AS real_unit_price, unit_price, item_discount, 0 AS item_tax, fee, admin, serial_no, "
                   "expired_product, subtotal FROM sale_items WHERE sale_id = ?1",
                   {s["id"]});
               Json payments = db.query(
                   "SELECT p.id, p.date, p.paid_by, p.amount, p.pos_paid, p.pos_balance, p.reference_no, p.note, "
                   "u.first_name, u.last_name, p.attachment FROM payments p JOIN users u ON u.id = p.user_id WHERE "
                   "p.sale_id = ?1",
                   {s["id"]});
               for (Json& p : payments) {
                 p["attachment_url"] =
                     p["attachment"] == ""
                         ? Json()
                         : Json(store.base_url + "/go-api/payment-attachments/" + p["attachment"].get<std::string>());
               }
               // The sale row names one user, so the same person is given as creator and last
               // editor.
               Json who = {{"first_name", s["first_name"]}, {"last_name", s["last_name"]}};
               // The stored discount is per unit, so it is multiplied back: 500 off on 3 pieces
               // shows 1500. It is for display, as the subtotals of goods already have it taken
               // off.
               long long discount = number(db.scalar(
                   "SELECT COALESCE(sum(item_discount * quantity), 0) FROM sale_items WHERE sale_id = ?1", {s["id"]}));
               send_json(res, {{"success", true},
                               {"data",
                                {{"inv",
                                  {{"id", s["id"]},
                                   {"reference_no", s["reference_no"]},
                                   {"date", s["date"]},
                                   {"customer", s["customer"]},
                                   {"biller", s["biller"]},
                                   {"sale_status", s["sale_status"]},
                                   {"payment_status", s["payment_status"]},
                                   {"note", s["note"]},
                                   {"staff_note", s["staff_note"]},
                                   {"total", s["total"]},
                                   {"product_discount", discount},
                                   {"order_discount", 0},
                                   {"order_tax", 0},
                                   {"shipping", 0},
                                   {"rounding", 0},
                                   {"grand_total", s["grand_total"]},
                                   {"paid", s["paid"]},
                                   {"balance", balance_of(s)},
                                   {"total_kurang_bayar", customer_debt(db, s["customer_id"])}}},
                                 {"created_by", who},
                                 {"updated_by", who},
                                 {"rows", rows},
                                 {"payments", payments}}}});
             }));

  routes.get(
      R"(/go-api/sales/(\d{1,18})/print-data)",
      authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        Json s = sale_row(db, path_id(req));
        Json rows = Json::array();
        for (const Json& r : db.query("SELECT * FROM sale_items WHERE sale_id = ?1", {s["id"]})) {
          // submit_sale stores the kind after kind_of has cleaned it, so it can be compared
          // directly.
          bool nominal_row = nominal(r["txn_kind"]);
          rows.push_back({{"id", r["id"]},
                          {"product_name", r["product_name"]},
                          {"quantity", r["quantity"]},
                          {"unit_quantity", r["quantity"]},
                          {"fee", r["fee"]},
                          {"admin", r["admin"]},
                          {"is_nominal_row", nominal_row},
                          {"net_unit_price", r["unit_price"].get<long long>() - r["item_discount"].get<long long>()},
                          {"unit_price", r["unit_price"]},
                          {"product_unit_code", r["unit_code"]},
                          {"subtotal", r["subtotal"]},
                          {"serial_no", r["serial_no"]},
                          {"expired_product", r["expired_product"]}});
        }
        Json biller = db.one("SELECT name, invoice_footer FROM billers WHERE id = ?1", {s["biller_id"]});
        Json payments = db.query(
            "SELECT p.paid_by, p.pos_paid, p.amount, p.pos_balance, p.note, p.reference_no, u.first_name, u.last_name "
            "FROM payments p JOIN users u ON u.id = p.user_id WHERE p.sale_id = ?1 ORDER BY p.id",
            {s["id"]});
        long long discount = number(db.scalar(
            "SELECT COALESCE(sum(item_discount * quantity), 0) FROM sale_items WHERE sale_id = ?1", {s["id"]}));
        // The points are read from the customer now, so a reprint shows today's balance, next to
        // the points this sale earned.
        Json customer = db.one("SELECT name, award_points FROM customers WHERE id = ?1", {s["customer_id"]});
        send_json(
            res,
            {{"success", true},
             {"data",
              {{"inv",
                {{"reference_no", s["reference_no"]},
                 {"date", s["date"]},
                 {"grand_total", s["grand_total"]},
                 {"total", s["total"]},
                 {"paid", s["paid"]},
                 {"due_date", s["due_date"]},
                 {"note", s["note"]},
                 {"total_kurang_bayar", customer_debt(db, s["customer_id"])},
                 {"product_discount", discount},
                 {"order_discount", 0},
                 {"product_tax", 0},
                 {"order_tax", 0},
                 {"shipping", 0}}},
               {"rows", rows},
               {"biller", biller},
               {"customer", {{"name", customer["name"]}}},
               {"payments", payments},
               {"points", {{"this_sale_points", s["points"]}, {"customer_award_points", customer["award_points"]}}}}}});
      }));

  routes.get(
      R"(/go-api/sales/(\d{1,18})/invoice-url)",
      authed(store, [&db, &store](const httplib::Request& req, httplib::Response& res, const User&) {
        // Looks the sale up first, so no address is handed out for an id that does not exist.
        Json s = sale_row(db, path_id(req));
        std::string token = invoice_token(store, s["id"].get<long long>());
        send_json(
            res,
            {{"success", true},
             {"data",
              {{"invoice_url", store.base_url + "/invoice/" + std::to_string(s["id"].get<long long>()) + "/" + token},
               {"reference_no", s["reference_no"]}}}});
      }));

  // Open to callers without a login, so the token in the path takes the place of one. The page
  // shows the reference, date, total and paid amount, but no customer.
  routes.add("GET", R"(/invoice/(\d{1,18})/([0-9a-f]{32}))", Access::Open,
             [&db, &store](const httplib::Request& req, httplib::Response& res) {
    long long id = path_id(req);
    std::string token = invoice_token(store, id);
    Json s = db.one("SELECT reference_no, date, grand_total, paid FROM sales WHERE id = ?1", {id});
    // A missing sale and a wrong token give the same answer, so the reply does not reveal which
    // sale ids exist.
    if (s.is_null() || token != std::string(req.matches[2])) {
      res.status = 404;
      return res.set_content("Invoice tidak ditemukan.", "text/plain; charset=utf-8");
    }
    res.set_content("<!doctype html><meta charset=utf-8><title>Invoice " + s["reference_no"].get<std::string>() +
                        "</title><h1>Invoice " + s["reference_no"].get<std::string>() + "</h1><p>Tanggal " +
                        s["date"].get<std::string>() + "</p><p>Total Rp" +
                        std::to_string(s["grand_total"].get<long long>()) + "</p><p>Dibayar Rp" +
                        std::to_string(s["paid"].get<long long>()) + "</p>",
                    "text/html; charset=utf-8");
  });
}

}  // namespace demo
