// Sales, held orders, payments, bank mutations and proof attachments.
#include "store.h"

namespace demo {

Json bank_mutation_settings();
long long open_register_id(Db& db, long long user_id);  // register.cpp; 0 when none

namespace {

const std::vector<std::string> kNominalKinds = {"tarik_tunai", "transfer_tunai", "topup", "digital"};

std::string kind_of(const Json& v) {
  std::string k = v.is_string() ? v.get<std::string>() : "";
  if (k.rfind("txn:", 0) == 0) k = k.substr(4);
  return k;
}

bool nominal(const std::string& kind) {
  return std::find(kNominalKinds.begin(), kNominalKinds.end(), kind) != kNominalKinds.end();
}

Json parse_list(const std::string& text, const char* what) {
  Json list = Json::parse(text, nullptr, false);
  if (!list.is_array()) throw ApiFailure(422, std::string("Daftar ") + what + " tidak valid.");
  return list;
}

bool needs_mutation(const std::string& method) {
  const Json settings = bank_mutation_settings();
  for (const auto& bank : settings["banks"]) {
    if (bank == method) return true;
  }
  return false;
}

// A transfer must carry a reserved mutation of the same bank and amount, or a
// bypass with a reason. Uses up the mutation.
void check_transfer(Db& db, const std::string& method, long long amount, const std::string& token, bool bypass,
                    const std::string& reason) {
  if (!needs_mutation(method)) return;
  if (bypass) {
    if (reason.empty()) throw ApiFailure(422, "Alasan lewati verifikasi mutasi wajib diisi.");
    return;
  }
  Json m = token.empty() ? Json() : db.one("SELECT * FROM bank_mutations WHERE token = ?1 AND used = 0", {token});
  if (m.is_null() || m["bank"] != method || m["amount"].get<long long>() != amount) {
    throw ApiFailure(422, "Pembayaran " + method + " belum diverifikasi dengan mutasi bank.");
  }
  db.exec("UPDATE bank_mutations SET used = 1 WHERE id = ?1", {m["id"]});
}

void require_method(Db& db, const std::string& method) {
  if (db.one("SELECT code FROM payment_methods WHERE code = ?1", {method}).is_null()) {
    throw ApiFailure(422, "Metode pembayaran " + method + " tidak dikenal.");
  }
}

std::string status_of(long long paid, long long total) {
  return paid >= total ? "paid" : (paid > 0 ? "partial" : "due");
}

std::string store_attachment(Db& db, const httplib::MultipartFormData& file, const std::string& stem) {
  if (file.content_type.rfind("image/", 0) != 0) throw ApiFailure(422, "Bukti pembayaran harus berupa gambar.");
  if (file.content.size() > (10u << 20)) throw ApiFailure(422, "Bukti pembayaran terlalu besar (maksimal 10 MB).");
  std::string ext = file.filename.substr(std::min(file.filename.rfind('.'), file.filename.size()));
  if (ext.size() > 6) ext.clear();
  std::string name = stem + "-" + random_hex(6) + ext;
  db.exec("INSERT INTO attachments (name, mime, data) VALUES (?1, ?2, ?3)",
          {name, file.content_type, Json::binary(std::vector<std::uint8_t>(file.content.begin(), file.content.end()))});
  return name;
}

struct Line {
  Json product;
  Json item;  // the SaleProduct as sent
  long long unit_id = 0;
  std::string unit_code;
  long long konversi = 1;
  double qty = 0;
  long long price = 0, discount = 0, fee = 0, admin = 0, subtotal = 0;
  std::string kind;
};

// Checks every line against the catalog and prices it; the server's numbers count.
std::vector<Line> price_lines(Db& db, const Json& products, long long warehouse, bool check_stock) {
  if (products.empty()) throw ApiFailure(422, "Keranjang kosong.");
  std::vector<Line> lines;
  std::map<long long, double> needed;
  for (const Json& item : products) {
    if (!item.is_object()) throw ApiFailure(422, "Daftar produk tidak valid.");
    Line l;
    l.item = item;
    l.product = db.one("SELECT * FROM products WHERE id = ?1", {number(item.value("product_id", Json()))});
    if (l.product.is_null())
      throw ApiFailure(422, "Produk " + item.value("product_id", Json()).dump() + " tidak ditemukan.");
    std::string name = l.product["name"];
    Json unit_id = item.value("product_unit_id", Json());
    Json unit = db.one(
        "SELECT pu.*, u.code FROM product_units pu JOIN units u ON u.id = pu.unit_id WHERE pu.product_id = ?1 AND "
        "pu.unit_id = ?2",
        {l.product["id"], unit_id.is_null() ? l.product["unit_id"] : Json(number(unit_id))});
    if (unit.is_null()) throw ApiFailure(422, "Satuan " + name + " tidak dikenal.");
    l.unit_id = unit["unit_id"];
    l.unit_code = unit["code"];
    l.konversi = unit["konversi"];
    l.kind = kind_of(l.product["txn_kind"]);
    Json q = item.value("unit_quantity", Json());
    l.qty = item.value("quantity", Json()).is_number() ? item["quantity"].get<double>()
                                                       : static_cast<double>(number(item.value("quantity", Json())));
    if (number(q) > 0) l.qty = q.is_number() ? q.get<double>() : static_cast<double>(number(q));
    if (!(l.qty > 0)) throw ApiFailure(422, "Jumlah " + name + " harus lebih dari 0.");
    l.price = number(item.value("unit_price", Json()));
    l.discount = number(item.value("item_discount", Json()));
    l.fee = number(item.value("fee", Json()));
    l.admin = number(item.value("admin", Json()));
    if (l.price < 0 || l.discount < 0 || l.fee < 0 || l.admin < 0 || l.discount > l.price) {
      throw ApiFailure(422, "Harga " + name + " tidak valid.");
    }
    if (nominal(l.kind)) {
      l.subtotal = static_cast<long long>(l.qty) * std::max<long long>(l.konversi, 1) + l.fee + l.admin;
    } else {
      l.subtotal = static_cast<long long>((l.price - l.discount) * l.qty + 0.5);
    }
    if (l.kind.empty() || l.kind == "stock") needed[l.product["id"]] += l.qty * l.konversi;
    lines.push_back(std::move(l));
  }
  if (check_stock) {
    for (const auto& [id, qty] : needed) {
      Json s = db.one(
          "SELECT s.quantity, p.name FROM stock s JOIN products p ON p.id = s.product_id WHERE s.product_id = ?1 AND "
          "s.warehouse_id = ?2",
          {id, warehouse});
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

void require_row(Db& db, const char* table, const std::string& id, const std::string& what) {
  if (id.empty() || db.one(std::string("SELECT id FROM ") + table + " WHERE id = ?1", {to_int(id, what)}).is_null()) {
    throw ApiFailure(422, what + " tidak ditemukan.");
  }
}

void hold_sale(Db& db, const httplib::Request& req, httplib::Response& res, const User& user) {
  Json products = parse_list(param(req, "products"), "produk");
  long long warehouse = to_int(param(req, "warehouse_id"), "warehouse_id");
  auto lines = price_lines(db, products, warehouse, false);
  long long total = 0;
  for (const auto& l : lines) total += l.subtotal;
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

void submit_sale(Db& db, const httplib::Request& req, httplib::Response& res, const User& user) {
  require_row(db, "customers", param(req, "customer_id"), "Pelanggan");
  require_row(db, "warehouses", param(req, "warehouse_id"), "Gudang");
  require_row(db, "billers", param(req, "biller_id"), "Biller");
  long long customer = to_int(param(req, "customer_id"), "customer_id");
  long long warehouse = to_int(param(req, "warehouse_id"), "warehouse_id");
  long long register_id = open_register_id(db, user.id);
  if (register_id == 0) throw ApiFailure(422, "Kasir belum dibuka. Buka kasir terlebih dahulu.");

  auto lines = price_lines(db, parse_list(param(req, "products"), "produk"), warehouse, true);
  long long total = 0;
  for (const auto& l : lines) total += l.subtotal;
  if (has_param(req, "grand_total") && to_int(param(req, "grand_total"), "grand_total") != total) {
    throw ApiFailure(422, "Total penjualan tidak sesuai: server menghitung Rp" + std::to_string(total) + ".");
  }

  Json payments = parse_list(param(req, "payments"), "pembayaran");
  long long paid = 0;
  struct Booked {
    size_t index;
    std::string method;
    long long tendered, change, booked;
    std::string note;
  };
  std::vector<Booked> booked;
  for (size_t i = 0; i < payments.size(); ++i) {
    const Json& p = payments[i];
    long long amount = number(p.value("amount", Json()));
    if (amount < 0) throw ApiFailure(422, "Jumlah pembayaran tidak valid.");
    if (amount == 0) continue;
    std::string method = p.value("paid_by", "");
    require_method(db, method);
    check_transfer(db, method, amount, p.value("bank_mutation_token", ""),
                   number(p.value("bank_mutation_bypass", Json())) == 1, p.value("bank_mutation_bypass_reason", ""));
    long long change = std::clamp<long long>(number(p.value("balance_amount", Json())), 0, amount);
    long long due = std::max<long long>(total - paid, 0);
    long long take = std::min(amount - change, due);
    paid += take;
    booked.push_back({i, method, amount, amount - take, take, p.value("payment_note", "")});
  }
  std::string status = status_of(paid, total);
  if (status != "paid" && customer == 1) {
    throw ApiFailure(422, "Penjualan yang belum lunas harus memakai pelanggan terdaftar.");
  }

  std::string ref = reference(db, "SALE/POS");
  long long points = customer == 1 ? 0 : total / 10000;
  long long sale_id = db.exec(
      "INSERT INTO sales (reference_no, date, customer_id, warehouse_id, biller_id, user_id, register_id, note, "
      "staff_note, "
      "total, grand_total, paid, sale_status, payment_status, due_date, points) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, 'completed', ?12, ?13, ?14)",
      {ref, now_text(), customer, warehouse, to_int(param(req, "biller_id"), "biller_id"), user.id, register_id,
       param(req, "pos_note"), param(req, "staff_note"), total, paid, status, param(req, "due_date"), points});
  for (const auto& l : lines) {
    db.exec(
        "INSERT INTO sale_items (sale_id, product_id, product_code, product_name, txn_kind, unit_id, unit_code, "
        "quantity, "
        "konversi, unit_price, item_discount, fee, admin, subtotal, serial_no, expired_product) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        {sale_id, l.product["id"], l.product["code"],
         l.item.value("product_name", l.product["name"].get<std::string>()), l.kind, l.unit_id, l.unit_code, l.qty,
         l.konversi, l.price, l.discount, l.fee, l.admin, l.subtotal, l.item.value("serial_no", ""),
         l.item.value("expired_product", "")});
    if (l.kind.empty() || l.kind == "stock") {
      db.exec("UPDATE stock SET quantity = quantity - ?1 WHERE product_id = ?2 AND warehouse_id = ?3",
              {l.qty * l.konversi, l.product["id"], warehouse});
    }
  }
  for (const auto& b : booked) {
    std::string attachment;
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

long long customer_debt(Db& db, const Json& customer_id) {
  Json v =
      db.scalar("SELECT COALESCE(sum(grand_total - paid), 0) FROM sales WHERE customer_id = ?1 AND paid < grand_total",
                {customer_id});
  return v.is_null() ? 0 : number(v);
}

// Records a later payment on one sale and updates its status.
void pay_sale(Db& db, const User& user, const Json& sale, long long amount, const std::string& method,
              const std::string& ref, const std::string& note, const std::string& attachment) {
  long long paid = sale["paid"].get<long long>() + amount;
  db.exec(
      "INSERT INTO payments (sale_id, date, paid_by, amount, pos_paid, pos_balance, reference_no, note, user_id, "
      "register_id, attachment) "
      "VALUES (?1, ?2, ?3, ?4, NULL, 0, ?5, ?6, ?7, ?8, ?9)",
      {sale["id"], now_text(), method, amount, ref, note, user.id,
       open_register_id(db, user.id) == 0 ? Json() : Json(open_register_id(db, user.id)), attachment});
  db.exec("UPDATE sales SET paid = ?1, payment_status = ?2 WHERE id = ?3",
          {paid, status_of(paid, sale["grand_total"].get<long long>()), sale["id"]});
}

void verify_mutation(Db& db, const httplib::Request& req, httplib::Response& res) {
  std::string bank = param(req, "bank");
  long long amount = to_int(param(req, "amount"), "amount");
  std::string sender = param(req, "sender_name");
  std::string date = param(req, "date");
  std::string upper_sender;
  for (char c : sender) upper_sender += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Json m = db.one(
      "SELECT * FROM bank_mutations WHERE bank = ?1 AND amount = ?2 AND used = 0 AND token IS NULL "
      "AND (?3 = '' OR sender_name LIKE '%' || ?3 || '%') AND (?4 = '' OR date = ?4) ORDER BY id LIMIT 1",
      {bank, amount, upper_sender, date});
  if (m.is_null()) throw ApiFailure(404, "Mutasi bank tidak ditemukan.");
  std::string token = random_hex(16);
  db.exec("UPDATE bank_mutations SET token = ?1 WHERE id = ?2", {token, m["id"]});
  send_json(res, {{"success", true},
                  {"message", "Mutasi ditemukan dan direservasi."},
                  {"verification_token", token},
                  {"mutation", {{"sender_name", m["sender_name"]}, {"amount", m["amount"]}, {"date", m["date"]}}}});
}

}  // namespace

void add_sale_routes(httplib::Server& server, Store& store) {
  Db& db = store.db;
  server.Post("/go-api/pos/sales",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                if (param(req, "suspend") == "1") return hold_sale(db, req, res, u);
                submit_sale(db, req, res, u);
              }));

  server.Get(
      "/go-api/pos/open-orders",
      authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
        long long page = std::max<long long>(has_param(req, "page") ? to_int(param(req, "page"), "page") : 1, 1);
        long long per =
            std::clamp<long long>(has_param(req, "per_page") ? to_int(param(req, "per_page"), "per_page") : 10, 1, 100);
        Json rows = db.query(
            "SELECT id, note AS suspend_note, customer_name AS customer, customer_name, date, total FROM open_orders "
            "WHERE user_id = ?1 ORDER BY id DESC LIMIT ?2 OFFSET ?3",
            {u.id, per, (page - 1) * per});
        for (Json& r : rows) {
          std::string digits = std::to_string(r["total"].get<long long>()), grouped;
          for (size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
            grouped += digits[i];
          }
          r["total_formatted"] = grouped;
        }
        send_json(res, {{"success", true},
                        {"bills", rows},
                        {"total", db.scalar("SELECT count(*) FROM open_orders WHERE user_id = ?1", {u.id})}});
      }));

  server.Get(R"(/go-api/pos/open-orders/(\d+))",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
               Json o = db.one(
                   "SELECT o.*, c.name AS customer, c.phone AS customer_phone, c.payment_term FROM open_orders o "
                   "JOIN customers c ON c.id = o.customer_id WHERE o.id = ?1 AND o.user_id = ?2",
                   {std::stoll(req.matches[1]), u.id});
               if (o.is_null()) throw ApiFailure(404, "Open Order tidak ditemukan.");
               Json items = Json::array();
               for (const Json& i : Json::parse(o["items"].get<std::string>())) {
                 Json unit =
                     db.one("SELECT name FROM units WHERE id = ?1", {number(i.value("product_unit_id", Json()))});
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

  server.Delete(R"(/go-api/pos/open-orders/(\d+))",
                authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                  long long id = std::stoll(req.matches[1]);
                  if (db.one("SELECT id FROM open_orders WHERE id = ?1 AND user_id = ?2", {id, u.id}).is_null()) {
                    throw ApiFailure(404, "Open Order tidak ditemukan.");
                  }
                  db.exec("DELETE FROM open_orders WHERE id = ?1", {id});
                  send_json(res, {{"success", true}, {"message", "Open Order dihapus."}});
                }));

  server.Get(
      "/go-api/sales", authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        long long start = has_param(req, "start") ? to_int(param(req, "start"), "start") : 0;
        long long length =
            std::clamp<long long>(has_param(req, "length") ? to_int(param(req, "length"), "length") : 25, 1, 200);
        std::string search = param(req, "search[value]");
        if (search.empty()) search = param(req, "search");
        std::string where = " WHERE 1=1";
        Json values = Json::array();
        auto add = [&](const std::string& clause, const Json& v) {
          values.push_back(v);
          std::string n = "?" + std::to_string(values.size());
          std::string c = clause;
          for (size_t at; (at = c.find('?')) != std::string::npos;) c.replace(at, 1, n);
          where += " AND " + c;
        };
        if (has_param(req, "warehouse_id"))
          add("s.warehouse_id = ?", to_int(param(req, "warehouse_id"), "warehouse_id"));
        if (!search.empty()) add("(s.reference_no LIKE '%' || ? || '%' OR c.name LIKE '%' || ? || '%')", search);
        if (!param(req, "start_date").empty()) add("date(s.date) >= ?", param(req, "start_date"));
        if (!param(req, "end_date").empty()) add("date(s.date) <= ?", param(req, "end_date"));
        std::string status = param(req, "payment_status");
        if (status == "paid") where += " AND s.payment_status = 'paid'";
        if (status == "unpaid") where += " AND s.payment_status != 'paid'";
        if (!param(req, "sale_status").empty()) add("s.sale_status = ?", param(req, "sale_status"));
        std::string from =
            " FROM sales s JOIN customers c ON c.id = s.customer_id JOIN billers b ON b.id = s.biller_id JOIN users u "
            "ON u.id = s.user_id";
        Json total = db.scalar("SELECT count(*)" + from + where, values);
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

  server.Get(R"(/go-api/sales/(\d+)/detail)",
             authed(store, [&db, &store](const httplib::Request& req, httplib::Response& res, const User&) {
               Json s = sale_row(db, std::stoll(req.matches[1]));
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
               Json who = {{"first_name", s["first_name"]}, {"last_name", s["last_name"]}};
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
                                   {"balance", s["grand_total"].get<long long>() - s["paid"].get<long long>()},
                                   {"total_kurang_bayar", customer_debt(db, s["customer_id"])}}},
                                 {"created_by", who},
                                 {"updated_by", who},
                                 {"rows", rows},
                                 {"payments", payments}}}});
             }));

  server.Get(
      R"(/go-api/sales/(\d+)/print-data)",
      authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
        Json s = sale_row(db, std::stoll(req.matches[1]));
        Json rows = Json::array();
        for (const Json& r : db.query("SELECT * FROM sale_items WHERE sale_id = ?1", {s["id"]})) {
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

  server.Get(
      R"(/go-api/sales/(\d+)/invoice-url)",
      authed(store, [&db, &store](const httplib::Request& req, httplib::Response& res, const User&) {
        Json s = sale_row(db, std::stoll(req.matches[1]));
        std::string token =
            sha256_hex(store.settings.jwt_key + "invoice" + std::to_string(s["id"].get<long long>())).substr(0, 32);
        send_json(
            res,
            {{"success", true},
             {"data",
              {{"invoice_url", store.base_url + "/invoice/" + std::to_string(s["id"].get<long long>()) + "/" + token},
               {"reference_no", s["reference_no"]}}}});
      }));

  server.Get(R"(/go-api/sales/(\d+)/payment-form)",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               Json s = sale_row(db, std::stoll(req.matches[1]));
               long long balance = s["grand_total"].get<long long>() - s["paid"].get<long long>();
               long long debt = customer_debt(db, s["customer_id"]);
               Json options = Json::array();
               for (const Json& m : db.query("SELECT code, name FROM payment_methods ORDER BY sort")) {
                 options.push_back({{"value", m["code"]}, {"label", m["name"]}});
               }
               Json open = db.query(
                   "SELECT id, reference_no, grand_total - paid AS balance FROM sales WHERE customer_id = ?1 AND paid "
                   "< grand_total "
                   "AND customer_id != 1 ORDER BY id",
                   {s["customer_id"]});
               send_json(res, {{"success", true},
                               {"data",
                                {{"sale",
                                  {{"id", s["id"]},
                                   {"reference_no", s["reference_no"]},
                                   {"grand_total", s["grand_total"]},
                                   {"paid", s["paid"]},
                                   {"balance", balance},
                                   {"suggested_amount", balance},
                                   {"total_kurang_bayar", debt}}},
                                 {"total_kurang_bayar", debt},
                                 {"paid_options", options},
                                 {"payment_ref", "IPAY/" + now_text().substr(0, 7) + "/baru"},
                                 {"bank_mutation", bank_mutation_settings()},
                                 {"open_sales", open}}}});
             }));

  auto add_payment = [&db](const httplib::Request& req, httplib::Response& res, const User& u, bool distribute) {
    Json sale = sale_row(db, std::stoll(req.matches[1]));
    long long amount = to_int(param(req, "amount-paid"), "amount-paid");
    if (amount <= 0) throw ApiFailure(422, "Jumlah pembayaran harus lebih dari 0.");
    std::string method = param(req, "paid_by");
    require_method(db, method);
    check_transfer(db, method, amount, param(req, "bank_mutation_token"), param(req, "bank_mutation_bypass") == "1",
                   param(req, "bank_mutation_bypass_reason"));
    std::string attachment;
    if (auto file = req.files.find("userfile"); file != req.files.end() && !file->second.filename.empty()) {
      attachment = store_attachment(db, file->second, "payment-" + std::to_string(sale["id"].get<long long>()));
    }
    std::string ref = param(req, "reference_no");
    if (ref.empty()) ref = reference(db, "IPAY");
    if (!distribute) {
      long long balance = sale["grand_total"].get<long long>() - sale["paid"].get<long long>();
      if (amount > balance) throw ApiFailure(422, "Jumlah melebihi sisa tagihan (Rp" + std::to_string(balance) + ").");
      pay_sale(db, u, sale, amount, method, ref, param(req, "note"), attachment);
    } else {
      Json allocations = parse_list(param(req, "allocations"), "alokasi");
      long long sum = 0;
      for (const Json& a : allocations) {
        Json target = sale_row(db, number(a.value("sale_id", Json())));
        long long part = number(a.value("amount", Json()));
        long long balance = target["grand_total"].get<long long>() - target["paid"].get<long long>();
        if (target["customer_id"] != sale["customer_id"])
          throw ApiFailure(422, "Alokasi harus untuk pelanggan yang sama.");
        if (part <= 0 || part > balance)
          throw ApiFailure(422, "Alokasi " + target["reference_no"].get<std::string>() + " tidak valid.");
        pay_sale(db, u, target, part, method, ref, param(req, "note"), attachment);
        sum += part;
      }
      if (sum != amount) throw ApiFailure(422, "Jumlah alokasi tidak sama dengan jumlah pembayaran.");
    }
    send_json(res, {{"success", true}, {"message", "Pembayaran berhasil disimpan."}});
  };
  server.Post(R"(/go-api/sales/(\d+)/payments)",
              authed(store, [add_payment](const httplib::Request& q, httplib::Response& r, const User& u) {
                add_payment(q, r, u, false);
              }));
  server.Post(R"(/go-api/sales/(\d+)/payments/distribute)",
              authed(store, [add_payment](const httplib::Request& q, httplib::Response& r, const User& u) {
                add_payment(q, r, u, true);
              }));

  server.Post(R"(/go-api/sales/(\d+)/bank-mutation/verify)",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                sale_row(db, std::stoll(req.matches[1]));
                verify_mutation(db, req, res);
              }));
  server.Post("/go-api/pos/bank-mutation/verify",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                verify_mutation(db, req, res);
              }));

  server.Get(R"(/go-api/payment-attachments/([A-Za-z0-9._-]+))",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               Json a = db.one("SELECT mime, data FROM attachments WHERE name = ?1", {std::string(req.matches[1])});
               if (a.is_null()) throw ApiFailure(404, "Bukti pembayaran tidak ditemukan.");
               const auto& bytes = a["data"].get_binary();
               res.set_content(std::string(bytes.begin(), bytes.end()), a["mime"].get<std::string>());
             }));

  server.Get(R"(/invoice/(\d+)/([0-9a-f]+))", [&db, &store](const httplib::Request& req, httplib::Response& res) {
    long long id = std::stoll(req.matches[1]);
    std::string token = sha256_hex(store.settings.jwt_key + "invoice" + std::to_string(id)).substr(0, 32);
    Json s = db.one("SELECT reference_no, date, grand_total, paid FROM sales WHERE id = ?1", {id});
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
