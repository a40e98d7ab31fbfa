// The cash register session and expenses.
#include "sales.h"

namespace demo {

// Runs a user's cash register from opening to closing, reports what passed through it, and records
// and lists expenses. The open register is the user's newest row without a closing time, and 0
// stands for none. Payments and expenses store that id, or NULL when there is none, and summary
// later adds them up by it. The read routes answer without an open register, while adding cash and
// closing demand one. Closing saves the counted amounts next to the expected cash, then sets the
// time that ends the session.
long long open_register_id(Db& db, long long user_id) {
  Json id = db.scalar("SELECT id FROM registers WHERE user_id = ?1 AND closed_at IS NULL ORDER BY id DESC LIMIT 1",
                      {user_id});
  return id.is_null() ? 0 : id.get<long long>();
}

namespace {

// Values written in braces choose this overload, so {id} stays a list of one bound value. The
// overload below takes a Json array built beforehand, as the expense list needs for its filters.
long long sum(Db& db, const std::string& sql, std::initializer_list<Json> values) {
  return number(db.scalar(sql, values));
}
long long sum(Db& db, const std::string& sql, const Json& values) { return number(db.scalar(sql, values)); }

// The figures of a register: what came in by method group, what went out.
Json summary(Db& db, const Json& reg) {
  const Json id = reg["id"];
  Json sales = Json::object();
  // Several payment methods can share a group, so the amounts are joined through payment_methods
  // and summed by grp. A group without payments still gets an entry of 0.
  for (const char* group : {"cash", "cheque", "cc", "other", "gift_card", "ppp", "stripe", "authorize"}) {
    sales[group] = {
        {"paid", sum(db,
                     "SELECT COALESCE(sum(p.amount), 0) FROM payments p JOIN payment_methods m ON m.code = p.paid_by "
                     "WHERE p.register_id = ?1 AND m.grp = ?2",
                     {id, group})}};
  }
  // Summed straight from payments without the join, so it also includes money paid by a method
  // whose group is not in the list above.
  sales["total"] = {{"paid", sum(db, "SELECT COALESCE(sum(amount), 0) FROM payments WHERE register_id = ?1", {id})}};
  long long added = sum(db, "SELECT COALESCE(sum(amount), 0) FROM register_cash WHERE register_id = ?1", {id});
  // Expenses paid by other methods do not touch the till, so they are left out of the cash figure.
  long long expenses =
      sum(db, "SELECT COALESCE(sum(amount), 0) FROM expenses WHERE register_id = ?1 AND paid_by = 'CASH'", {id});
  // Cash withdrawals hand the customer the nominal amount out of the till.
  long long withdrawals =
      sum(db,
          "SELECT COALESCE(sum(si.quantity * si.konversi), 0) FROM sale_items si JOIN sales s ON s.id = si.sale_id "
          "WHERE s.register_id = ?1 AND si.txn_kind = 'tarik_tunai'",
          {id});
  long long opening = reg["opening_cash"].get<long long>();
  // With 200000 at opening, 100000 added, 500000 in cash payments, 50000 in cash expenses and
  // 100000 withdrawn, the till should hold 650000. The cash_in_hand figure below is just opening
  // plus added, 300000 here.
  long long expected = opening + added + sales["cash"]["paid"].get<long long>() - expenses - withdrawals;
  // The refund, return and purchase entries are constants, not computed figures. The qty under
  // tarik_tunai holds an amount of money, not a number of withdrawals.
  return {{"success", true},
          {"has_open_register", reg["closed_at"].is_null()},
          {"register_id", id},
          {"register_open_time", reg["opened_at"]},
          {"register_close_time", reg["closed_at"]},
          {"user_id", reg["user_id"]},
          {"opening_cash", opening},
          {"cash_in_hand", opening + added},
          {"cash_calc", {{"expected_total_cash", expected}, {"customer_refund_returns", 0}}},
          {"sales", sales},
          {"cash_refunds", 0},
          {"expenses", expenses},
          {"purchase_cash_payments", 0},
          {"returns", {{"total", 0}}},
          {"special_cash", {{"tarik_tunai", {{"qty", withdrawals}}}}}};
}

Json current(Db& db, const User& u) {
  long long id = open_register_id(db, u.id);
  // Gives the full register row, or a null Json without an open register; callers test for null
  // before reading a field.
  return id == 0 ? Json() : db.one("SELECT * FROM registers WHERE id = ?1", {id});
}

// The rows of a query about the user's open register (?1 is its id, ?2 the
// optional extra value), or none without an open register.
Json open_register_rows(Db& db, const User& u, const std::string& sql, const Json& extra = nullptr) {
  Json reg = current(db, u);
  // An empty array keeps "rows" a list in the answer, so clients need no separate case for a
  // closed register.
  if (reg.is_null()) return Json::array();
  return db.query(sql, {reg["id"], extra});
}

// For actions that make no sense on a closed register: it returns the row or ends the request with
// a 422, so callers can use the result without a null test.
Json require_open(Db& db, const User& u) {
  Json reg = current(db, u);
  if (reg.is_null()) throw ApiFailure(422, "Kasir belum dibuka.");
  return reg;
}

// Signed: a close may count a shortfall; opening and adding cash check their sign themselves.
long long amount_field(const httplib::Request& req, const char* name) { return signed_amount(param(req, name), name); }

}  // namespace

void add_register_routes(Routes& routes, Store& store) {
  Db& db = store.db;
  routes.get("/go-api/pos/register-summary",
             authed(store, [&db](const httplib::Request&, httplib::Response& res, const User& u) {
               Json reg = current(db, u);
               // Having no register is a normal state here, not an error. The answer is shorter
               // and leaves out the sales and cash_calc figures that summary would add.
               if (reg.is_null()) {
                 return send_json(
                     res, {{"success", true}, {"has_open_register", false}, {"user_id", u.id}, {"opening_cash", 0}});
               }
               send_json(res, summary(db, reg));
             }));

  routes.get("/go-api/pos/register-payment-methods",
             authed(store, [&db](const httplib::Request&, httplib::Response& res, const User& u) {
               // The register condition sits in the ON clause so that methods without payments
               // still appear with 0. Moved to a WHERE clause, it would drop them. Counting p.id
               // instead of rows makes their activity_count 0, not 1.
               Json rows =
                   open_register_rows(db, u,
                                      "SELECT m.code, m.name, COALESCE(sum(p.amount), 0) AS paid, "
                                      "COALESCE(sum(p.amount), 0) AS display_amount, "
                                      "count(p.id) AS activity_count FROM payment_methods m LEFT JOIN payments p "
                                      "ON p.paid_by = m.code AND p.register_id = ?1 GROUP BY m.code ORDER BY m.sort");
               send_json(res, {{"success", true}, {"rows", rows}});
             }));

  routes.get("/go-api/pos/register-cash-history",
             authed(store, [&db](const httplib::Request&, httplib::Response& res, const User& u) {
               Json reg = current(db, u);
               Json rows = Json::array();
               if (!reg.is_null()) {
                 // The opening cash lives on the register row, not in register_cash, so it is
                 // added by hand as the first entry, ahead of the later additions.
                 rows.push_back({{"type", "opening"},
                                 {"date", reg["opened_at"]},
                                 {"note", reg["note"]},
                                 {"amount", reg["opening_cash"]}});
                 for (const Json& r :
                      db.query("SELECT type, date, note, amount FROM register_cash WHERE register_id = ?1 ORDER BY id",
                               {reg["id"]})) {
                   rows.push_back(r);
                 }
               }
               send_json(res, {{"success", true}, {"rows", rows}});
             }));

  routes.get("/go-api/pos/register-transactions",
             authed(store, [&db](const httplib::Request&, httplib::Response& res, const User& u) {
               // Lines with an empty kind are grouped as stock. A sale with three stock lines
               // counts as one transaction and three items. A sale mixing two kinds counts once in
               // each group, so the transaction counts can add up to more than the number of
               // sales.
               Json rows = open_register_rows(
                   db, u,
                   "SELECT CASE WHEN si.txn_kind = '' THEN 'stock' ELSE si.txn_kind END AS kind, "
                   "count(DISTINCT si.sale_id) AS transaction_count, count(si.id) AS item_count, "
                   "sum(si.quantity) AS quantity, sum(si.subtotal) AS sales_total, "
                   "sum(si.fee + si.admin) AS service_revenue FROM sale_items si JOIN sales s ON s.id = si.sale_id "
                   "WHERE s.register_id = ?1 GROUP BY kind ORDER BY kind");
               send_json(res, {{"success", true}, {"rows", rows}});
             }));

  routes.get("/go-api/pos/register-payment-history",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
               // Payments and expenses of one method are merged into a single history. Expenses
               // are negated, so one of 50000 shows as -50000 and the column adds up to the net
               // movement. ORDER BY 6 sorts by the sixth selected column, the date, so adding a
               // column before it would change the order.
               Json rows = open_register_rows(
                   db, u,
                   "SELECT p.id, 'sale' AS entry_type, c.name AS customer, s.reference_no AS sale_reference, "
                   "p.reference_no AS payment_reference, p.date, p.amount AS paid FROM payments p "
                   "JOIN sales s ON s.id = p.sale_id JOIN customers c ON c.id = s.customer_id "
                   "WHERE p.register_id = ?1 AND p.paid_by = ?2 "
                   "UNION ALL SELECT e.id, 'expense', '', e.reference, e.reference, e.date, -e.amount "
                   "FROM expenses e WHERE e.register_id = ?1 AND e.paid_by = ?2 ORDER BY 6",
                   param(req, "method"));
               send_json(res, {{"success", true}, {"rows", rows}});
             }));

  routes.post("/go-api/pos/register/open",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                // Keeps a user to one open register. With two, open_register_id would pick the
                // newer one and the older would receive no further payments.
                if (open_register_id(db, u.id) != 0) throw ApiFailure(422, "Kasir sudah dibuka.");
                // The opening amount may arrive under either name; opening_cash wins when both are
                // sent.
                long long cash = amount_field(req, has_param(req, "opening_cash") ? "opening_cash" : "cash_in_hand");
                // amount_field accepts a minus sign, so the sign is tested here. Zero is allowed,
                // unlike when cash is added later.
                if (cash < 0) throw ApiFailure(422, "Uang awal tidak boleh negatif.");
                // No closing time is written, and that is what marks the register as open for
                // open_register_id.
                long long id =
                    db.exec("INSERT INTO registers (user_id, opened_at, opening_cash, note) VALUES (?1, ?2, ?3, ?4)",
                            {u.id, now_text(), cash, param(req, "note")});
                send_json(res, {{"success", true}, {"message", "Kasir berhasil dibuka."}, {"register_id", id}});
              }));

  routes.post("/go-api/pos/register/add-cash",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                Json reg = require_open(db, u);
                long long amount = amount_field(req, "amount");
                if (amount <= 0) throw ApiFailure(422, "Jumlah uang harus lebih dari 0.");
                // Added cash goes into its own table and leaves opening_cash untouched; summary
                // adds the two together.
                db.exec(
                    "INSERT INTO register_cash (register_id, type, date, note, amount) VALUES (?1, 'add', ?2, ?3, ?4)",
                    {reg["id"], now_text(), param(req, "note"), amount});
                send_json(res, {{"success", true}, {"message", "Uang kasir berhasil ditambahkan."}});
              }));

  routes.post("/go-api/pos/register/close",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                Json reg = require_open(db, u);
                std::string user_id = param(req, "user_id");
                // The posted user_id serves as a cross-check and does not select a register; the
                // caller's own open one is closed. Leaving it empty skips the check.
                if (!user_id.empty() && to_int(user_id, "user_id") != reg["user_id"].get<long long>()) {
                  throw ApiFailure(422, "Kasir ini milik pengguna lain.");
                }
                // The expected cash is worked out now and stored with the count, so the saved
                // closing keeps the figure the cashier was measured against. A count of 640000
                // against 650000 expected leaves a shortfall of 10000 on record.
                Json counted = {{"total_cash", amount_field(req, "total_cash")},
                                {"total_cheques", amount_field(req, "total_cheques")},
                                {"total_cc_slips", amount_field(req, "total_cc_slips")},
                                {"note", param(req, "note")},
                                {"expected", summary(db, reg)["cash_calc"]["expected_total_cash"]}};
                // Setting closed_at ends the session: later payments by this user no longer find
                // this register and are booked to none until a new one is opened.
                db.exec("UPDATE registers SET closed_at = ?1, closing = ?2 WHERE id = ?3",
                        {now_text(), counted.dump(), reg["id"]});
                send_json(res, {{"success", true}, {"message", "Kasir berhasil ditutup."}});
              }));

  routes.get("/go-api/expenses", authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               // The page size is 50 by default and is held between 1 and 500, so a request for
               // 1000 returns 500 rows at most.
               long long limit =
                   std::clamp<long long>(has_param(req, "limit") ? to_int(param(req, "limit"), "limit") : 50, 1, 500);
               long long offset = has_param(req, "offset") ? to_int(param(req, "offset"), "offset") : 0;
               // Each filter has a value that turns it off: 0 for the warehouse and an empty
               // string for the search text and the two dates. Dates are compared by day, so an
               // expense made at any time on the end date is still included.
               std::string where =
                   " WHERE (?1 = 0 OR e.warehouse_id = ?1) AND (?2 = '' OR e.note LIKE '%' || ?2 || '%' OR e.reference "
                   "LIKE '%' || ?2 || '%')"
                   " AND (?3 = '' OR date(e.date) >= ?3) AND (?4 = '' OR date(e.date) <= ?4)";
               // The order must follow ?1 to ?4 in the condition above, because the values are
               // bound by position.
               Json values = {has_param(req, "warehouse_id") ? to_int(param(req, "warehouse_id"), "warehouse_id") : 0,
                              param(req, "search"), param(req, "start_date"), param(req, "end_date")};
               std::string from =
                   " FROM expenses e JOIN expense_categories c ON c.id = e.category_id JOIN warehouses w ON w.id = "
                   "e.warehouse_id"
                   " JOIN users u ON u.id = e.user_id";
               // This sum runs while the array still holds just the four filter values. It covers
               // every matching expense, not only the page returned.
               long long total = sum(db, "SELECT COALESCE(sum(e.amount), 0)" + from + where, values);
               // Limit first, then offset: they become ?5 and ?6 in the query below.
               values.push_back(limit);
               values.push_back(offset);
               Json rows = db.query(
                   "SELECT e.id, e.reference, c.name AS category, w.name AS warehouse_name, e.date, e.note, e.amount, "
                   "e.paid_by, u.first_name AS user" +
                       from + where + " ORDER BY e.id DESC LIMIT ?5 OFFSET ?6",
                   values);
               send_json(res, {{"success", true}, {"data", rows}, {"total_amount", total}});
             }));

  routes.get("/go-api/expenses/form-data",
             authed(store, [&db](const httplib::Request&, httplib::Response& res, const User& u) {
               // The warehouse_id comes from the user's own row, so a form can preselect it among
               // the warehouses listed.
               send_json(res, {{"success", true},
                               {"data",
                                {{"categories", db.query("SELECT id, name FROM expense_categories ORDER BY id")},
                                 {"warehouses", db.query("SELECT id, name FROM warehouses ORDER BY id")},
                                 {"warehouse_id", u.row["warehouse_id"]},
                                 {"pegawai", db.query("SELECT id, nama_pegawai FROM employees ORDER BY id")}}}});
             }));

  routes.post(
      "/go-api/expenses", authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
        long long category = to_int(param(req, "category_id"), "category_id");
        long long warehouse = to_int(param(req, "warehouse_id"), "warehouse_id");
        long long amount = to_amount(param(req, "amount"), "amount");
        // The expense list uses inner joins on category and warehouse, so an expense saved with an
        // unknown id would be missing from it. Both are checked before anything is written.
        if (db.one("SELECT id FROM expense_categories WHERE id = ?1", {category}).is_null()) {
          throw ApiFailure(422, "Kategori pengeluaran tidak ditemukan.");
        }
        if (db.one("SELECT id FROM warehouses WHERE id = ?1", {warehouse}).is_null())
          throw ApiFailure(422, "Gudang tidak ditemukan.");
        if (amount <= 0) throw ApiFailure(422, "Jumlah pengeluaran harus lebih dari 0.");
        std::string method = param(req, "paid_by");
        require_method(db, method);
        std::string date = param(req, "date");
        // A date sent by the client is stored as given, and the current time fills in when it is
        // empty.
        if (date.empty()) date = now_text();
        std::string ref = param(req, "reference");
        if (ref.empty()) ref = reference(db, "EXP");
        // An expense can be recorded without an open register. It is then stored with a NULL
        // register and lowers no till's expected cash, though it still appears in the expense
        // list.
        long long reg = open_register_id(db, u.id);
        long long id = db.exec(
            "INSERT INTO expenses (reference, category_id, warehouse_id, amount, paid_by, note, date, user_id, "
            "register_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            {ref, category, warehouse, amount, method, param(req, "note"), date, u.id, reg == 0 ? Json() : Json(reg)});
        send_json(res, {{"success", true}, {"message", "Pengeluaran berhasil disimpan."}, {"id", id}});
      }));
}

}  // namespace demo
