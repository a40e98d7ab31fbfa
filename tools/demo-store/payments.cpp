// Payments after the sale, bank-mutation checks and proof attachments.
#include "sales.h"

namespace demo {

namespace {

// Takes payments on existing sales, matches bank transfers against recorded bank mutations, and
// stores and serves proof images. For a bank that needs checking, control runs in two requests:
// verify_mutation reserves a matching mutation under a random token, then add_payment passes that
// token to check_transfer, which marks the mutation used. pay_sale then writes the payment row and
// the sale's new paid total. The functions outside the unnamed namespace can also be called from
// other source files, as the expense route does with require_method.
bool needs_mutation(const std::string& method) {
  // The settings get a name of their own so that the list being looped over stays alive for the
  // whole loop. Indexing a const Json requires the key to exist, so "banks" must always be present
  // in the settings.
  const Json settings = bank_mutation_settings();
  for (const auto& bank : settings["banks"]) {
    if (bank == method) return true;
  }
  return false;
}

// Records a later payment on one sale and updates its status.
void pay_sale(Db& db, const User& user, const Json& sale, long long amount, const std::string& method,
              const std::string& ref, const std::string& note, const std::string& attachment) {
  // The new total is built from the row passed in, not from a fresh read, so callers must hand
  // over a row that already includes earlier payments.
  long long paid = checked_sum(sale["paid"].get<long long>(), amount);
  // The money is booked to the open register of the user taking it, whichever register made the
  // sale. With no open register the column is NULL, and the payment then appears in no register's
  // figures.
  long long register_id = open_register_id(db, user.id);
  db.exec(
      "INSERT INTO payments (sale_id, date, paid_by, amount, pos_paid, pos_balance, reference_no, note, user_id, "
      "register_id, attachment) "
      "VALUES (?1, ?2, ?3, ?4, NULL, 0, ?5, ?6, ?7, ?8, ?9)",
      {sale["id"], now_text(), method, amount, ref, note, user.id, register_id == 0 ? Json() : Json(register_id),
       attachment});
  // The sale keeps a running paid total beside its payment rows, so the insert and this update
  // belong together; one without the other would make the balance disagree with the payments.
  db.exec("UPDATE sales SET paid = ?1, payment_status = ?2 WHERE id = ?3",
          {paid, status_of(paid, sale["grand_total"].get<long long>()), sale["id"]});
}

void verify_mutation(Db& db, const httplib::Request& req, httplib::Response& res) {
  std::string bank = param(req, "bank");
  long long amount = to_amount(param(req, "amount"), "amount");
  std::string sender = param(req, "sender_name");
  std::string date = param(req, "date");
  std::string upper_sender;
  // The cast to unsigned char is required because toupper is undefined for negative values, which
  // plain char can hold for non-ASCII bytes.
  for (char c : sender) upper_sender += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Bank and amount must match exactly, while an empty sender or date switches off its own filter.
  // Rows that already carry a token are left out, so one mutation is not offered to two payments,
  // and the lowest id wins when several fit.
  Json m = db.one(
      "SELECT * FROM bank_mutations WHERE bank = ?1 AND amount = ?2 AND used = 0 AND token IS NULL "
      "AND (?3 = '' OR sender_name LIKE '%' || ?3 || '%') AND (?4 = '' OR date = ?4) ORDER BY id LIMIT 1",
      {bank, amount, upper_sender, date});
  if (m.is_null()) throw ApiFailure(404, "Mutasi bank tidak ditemukan.");
  std::string token = random_hex(16);
  // Writing the token is the reservation: from here on the search above passes over this row, and
  // check_transfer can find it by the token.
  db.exec("UPDATE bank_mutations SET token = ?1 WHERE id = ?2", {token, m["id"]});
  send_json(res, {{"success", true},
                  {"message", "Mutasi ditemukan dan direservasi."},
                  {"verification_token", token},
                  {"mutation", {{"sender_name", m["sender_name"]}, {"amount", m["amount"]}, {"date", m["date"]}}}});
}

void payment_form(Db& db, const httplib::Request& req, httplib::Response& res) {
  Json s = sale_row(db, path_id(req));
  long long balance = balance_of(s);
  long long debt = customer_debt(db, s["customer_id"]);
  Json options = Json::array();
  for (const Json& m : payment_method_rows(db)) {
    options.push_back({{"value", m["code"]}, {"label", m["name"]}});
  }
  // Lists the customer's sales that still have something to pay, oldest id first. For customer 1
  // the list is always empty.
  Json open = db.query(
      "SELECT id, reference_no, grand_total - paid AS balance FROM sales WHERE customer_id = ?1 AND paid "
      "< grand_total AND customer_id != 1 ORDER BY id",
      {s["customer_id"]});
  // The suggested amount is the full remaining balance. The payment_ref shown here is just text
  // for the form; add_payment draws a real reference when reference_no arrives empty.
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
}

// One payment on one sale, or (distribute) one payment spread over the
// customer's open sales.
void add_payment(Db& db, const httplib::Request& req, httplib::Response& res, const User& u, bool distribute) {
  Json sale = sale_row(db, path_id(req));
  long long amount = to_amount(param(req, "amount-paid"), "amount-paid");
  if (amount <= 0) throw ApiFailure(422, "Jumlah pembayaran harus lebih dari 0.");
  std::string method = param(req, "paid_by");
  require_method(db, method);
  // The token is checked against the whole amount received, even when that amount is about to be
  // spread over several sales.
  check_transfer(db, method, amount, param(req, "bank_mutation_token"), param(req, "bank_mutation_bypass") == "1",
                 param(req, "bank_mutation_bypass_reason"));
  std::string attachment;
  // A form may send the file field with an empty filename when nothing was chosen, and that counts
  // as no attachment.
  if (auto file = req.files.find("userfile"); file != req.files.end() && !file->second.filename.empty()) {
    attachment = store_attachment(db, file->second, "payment-" + std::to_string(sale["id"].get<long long>()));
  }
  std::string ref = param(req, "reference_no");
  // Drawn once before the split, so every payment of a distribution carries the same reference and
  // the same attachment name.
  if (ref.empty()) ref = reference(db, "IPAY");
  if (!distribute) {
    long long balance = balance_of(sale);
    if (amount > balance) throw ApiFailure(422, "Jumlah melebihi sisa tagihan (Rp" + std::to_string(balance) + ").");
    pay_sale(db, u, sale, amount, method, ref, param(req, "note"), attachment);
  } else {
    Json allocations = parse_list(param(req, "allocations"), "alokasi");
    long long sum = 0;
    for (const Json& a : allocations) {
      if (!a.is_object()) throw ApiFailure(422, "Daftar alokasi tidak valid.");
      // The row is loaded anew for each allocation, so a sale listed twice is judged on what the
      // first part left. With 100000 due, parts of 60000 and 60000 fail on the second, because
      // 40000 remains.
      Json target = sale_row(db, id_of(a.value("sale_id", Json()), "sale_id"));
      long long part = amount_of(a.value("amount", Json()), "amount");
      // The sale in the path fixes the customer; it does not have to be among the allocations
      // itself.
      if (target["customer_id"] != sale["customer_id"]) throw ApiFailure(422, "Alokasi harus untuk pelanggan yang sama.");
      if (part <= 0 || part > balance_of(target))
        throw ApiFailure(422, "Alokasi " + target["reference_no"].get<std::string>() + " tidak valid.");
      pay_sale(db, u, target, part, method, ref, param(req, "note"), attachment);
      sum = checked_sum(sum, part);
    }
    // The parts must add up to the amount exactly: 100000 may be split as 70000 and 30000, but not
    // as 70000 and 20000. An empty list fails as well, since its sum is 0 and the amount is above
    // 0.
    if (sum != amount) throw ApiFailure(422, "Jumlah alokasi tidak sama dengan jumlah pembayaran.");
  }
  send_json(res, {{"success", true}, {"message", "Pembayaran berhasil disimpan."}});
}

void attachment(Db& db, const httplib::Request& req, httplib::Response& res) {
  Json a = db.one("SELECT mime, data FROM attachments WHERE name = ?1", {req.matches[1].str()});
  if (a.is_null()) throw ApiFailure(404, "Bukti pembayaran tidak ditemukan.");
  // The column must come back as a binary value, which is how store_attachment writes it;
  // get_binary throws on any other type.
  const auto& bytes = a["data"].get_binary();
  res.set_content(std::string(bytes.begin(), bytes.end()), a["mime"].get<std::string>());
}

}  // namespace

void require_method(Db& db, const std::string& method) {
  if (db.one("SELECT code FROM payment_methods WHERE code = ?1", {method}).is_null()) {
    throw ApiFailure(422, "Metode pembayaran " + method + " tidak dikenal.");
  }
}

void check_transfer(Db& db, const std::string& method, long long amount, const std::string& token, bool bypass,
                    const std::string& reason) {
  // Methods outside the configured bank list need no mutation, so cash, for example, passes here
  // unless it is listed.
  if (!needs_mutation(method)) return;
  if (bypass) {
    if (reason.empty()) throw ApiFailure(422, "Alasan lewati verifikasi mutasi wajib diisi.");
    return;
  }
  Json m = token.empty() ? Json() : db.one("SELECT * FROM bank_mutations WHERE token = ?1 AND used = 0", {token});
  // The null test comes first because reading an amount from a null row would throw a type error
  // instead of giving this message. A token obtained for 100000 does not cover a payment of 150000
  // or one by another bank.
  if (m.is_null() || m["bank"] != method || m["amount"].get<long long>() != amount) {
    throw ApiFailure(422, "Pembayaran " + method + " belum diverifikasi dengan mutasi bank.");
  }
  // Both mutation queries ask for used = 0, so after this the token cannot pay for anything else.
  db.exec("UPDATE bank_mutations SET used = 1 WHERE id = ?1", {m["id"]});
}

std::string store_attachment(Db& db, const httplib::MultipartFormData& file, const std::string& stem) {
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // "image/".
  if (file.content_type.rfind("image/", 0) != 0) throw ApiFailure(422, "Bukti pembayaran harus berupa gambar.");
  // The limit is 10 * 1048576 = 10485760 bytes, and a file of exactly that size is accepted.
  if (file.content.size() > (10u << 20)) throw ApiFailure(422, "Bukti pembayaran terlalu besar (maksimal 10 MB).");
  // Without a dot rfind returns npos, which min turns into the length, so the extension is empty
  // instead of substr throwing. A name like proof.jpeg gives ".jpeg"; anything above six
  // characters, dot included, is dropped.
  std::string ext = file.filename.substr(std::min(file.filename.rfind('.'), file.filename.size()));
  if (ext.size() > 6) ext.clear();
  // The random part keeps two uploads for the same sale from sharing a name, which is the key the
  // download route looks up.
  std::string name = stem + "-" + random_hex(6) + ext;
  db.exec("INSERT INTO attachments (name, mime, data) VALUES (?1, ?2, ?3)",
          {name, file.content_type, Json::binary(std::vector<std::uint8_t>(file.content.begin(), file.content.end()))});
  return name;
}

void add_payment_routes(Routes& routes, Store& store) {
  Db& db = store.db;
  routes.get(R"(/go-api/sales/(\d{1,18})/payment-form)",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               payment_form(db, req, res);
             }));
  routes.post(R"(/go-api/sales/(\d{1,18})/payments)",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                add_payment(db, req, res, u, false);
              }));
  routes.post(R"(/go-api/sales/(\d{1,18})/payments/distribute)",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User& u) {
                add_payment(db, req, res, u, true);
              }));
  routes.post(R"(/go-api/sales/(\d{1,18})/bank-mutation/verify)",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                sale_row(db, path_id(req));
                verify_mutation(db, req, res);
              }));
  routes.post("/go-api/pos/bank-mutation/verify",
              authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
                verify_mutation(db, req, res);
              }));
  routes.get(R"(/go-api/payment-attachments/([A-Za-z0-9._-]{1,200}))",
             authed(store, [&db](const httplib::Request& req, httplib::Response& res, const User&) {
               attachment(db, req, res);
             }));
}

}  // namespace demo
