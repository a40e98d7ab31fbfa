/*
 * Creates the tables of the demo shop and fills them with repeatable sample data. create_schema
 * has to run first; seed_shop then fills a database without products, and seed_products tops the
 * catalog up to a wanted size. Both seeders send their goods through add_goods, which derives
 * prices, units and stock from the product id and a number generator with a fixed start. Each does
 * its writing in one transaction. Several ids are fixed because other code relies on them, such as
 * customer 1 for walk-in sales.
 */
#include "seed.h"

#include <array>

namespace demo {

// Can run at each start, as existing tables are skipped. For the same reason a column added here
// does not reach a database that already has the table.
void create_schema(Db& db) {
  // Money columns are whole rupiah, while stock and sale quantities are REAL because goods may be
  // sold in fractions. No foreign keys are declared, so the code that writes a row must check the
  // ids it refers to.
  db.script(R"sql(
CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, email TEXT, password_hash TEXT NOT NULL,
  first_name TEXT, last_name TEXT, warehouse_id INTEGER, biller_id INTEGER);
CREATE TABLE IF NOT EXISTS long_tokens (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, device_id TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS warehouses (id INTEGER PRIMARY KEY, name TEXT NOT NULL, code TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS billers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, invoice_footer TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, company TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '', city TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
  customer_group INTEGER NOT NULL DEFAULT 1, price_group INTEGER NOT NULL DEFAULT 1, payment_term INTEGER NOT NULL DEFAULT 0,
  limit_hutang INTEGER NOT NULL DEFAULT 0, award_points INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS payment_methods (code TEXT PRIMARY KEY, name TEXT NOT NULL, grp TEXT NOT NULL, sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS units (id INTEGER PRIMARY KEY, code TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS products (id INTEGER PRIMARY KEY, code TEXT UNIQUE NOT NULL, name TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'standard', txn_kind TEXT NOT NULL DEFAULT '', unit_id INTEGER NOT NULL,
  price INTEGER NOT NULL, cost INTEGER NOT NULL, avg_cost INTEGER NOT NULL, promo_price INTEGER NOT NULL DEFAULT 0,
  fee INTEGER NOT NULL DEFAULT 0, admin INTEGER NOT NULL DEFAULT 0, alert_quantity INTEGER NOT NULL DEFAULT 5,
  featured INTEGER NOT NULL DEFAULT 0, views INTEGER NOT NULL DEFAULT 0, image TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS product_units (product_id INTEGER NOT NULL, unit_id INTEGER NOT NULL, konversi INTEGER NOT NULL,
  price INTEGER NOT NULL, PRIMARY KEY (product_id, unit_id));
CREATE TABLE IF NOT EXISTS stock (product_id INTEGER NOT NULL, warehouse_id INTEGER NOT NULL, quantity REAL NOT NULL,
  PRIMARY KEY (product_id, warehouse_id));
CREATE TABLE IF NOT EXISTS registers (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, opened_at TEXT NOT NULL,
  closed_at TEXT, opening_cash INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '', closing TEXT);
CREATE TABLE IF NOT EXISTS register_cash (id INTEGER PRIMARY KEY, register_id INTEGER NOT NULL, type TEXT NOT NULL,
  date TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', amount INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sales (id INTEGER PRIMARY KEY, reference_no TEXT UNIQUE NOT NULL, date TEXT NOT NULL,
  customer_id INTEGER NOT NULL, warehouse_id INTEGER NOT NULL, biller_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  register_id INTEGER, note TEXT NOT NULL DEFAULT '', staff_note TEXT NOT NULL DEFAULT '', total INTEGER NOT NULL,
  product_discount INTEGER NOT NULL DEFAULT 0, grand_total INTEGER NOT NULL, paid INTEGER NOT NULL DEFAULT 0,
  sale_status TEXT NOT NULL, payment_status TEXT NOT NULL, due_date TEXT NOT NULL DEFAULT '', points INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sale_items (id INTEGER PRIMARY KEY, sale_id INTEGER NOT NULL, product_id INTEGER NOT NULL,
  product_code TEXT NOT NULL, product_name TEXT NOT NULL, txn_kind TEXT NOT NULL DEFAULT '', unit_id INTEGER,
  unit_code TEXT NOT NULL DEFAULT '', quantity REAL NOT NULL, konversi INTEGER NOT NULL DEFAULT 1, unit_price INTEGER NOT NULL,
  item_discount INTEGER NOT NULL DEFAULT 0, fee INTEGER NOT NULL DEFAULT 0, admin INTEGER NOT NULL DEFAULT 0,
  subtotal INTEGER NOT NULL, serial_no TEXT NOT NULL DEFAULT '', expired_product TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS payments (id INTEGER PRIMARY KEY, sale_id INTEGER, date TEXT NOT NULL, paid_by TEXT NOT NULL,
  amount INTEGER NOT NULL, pos_paid INTEGER, pos_balance INTEGER NOT NULL DEFAULT 0, reference_no TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '', user_id INTEGER NOT NULL, register_id INTEGER, attachment TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS open_orders (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, date TEXT NOT NULL,
  customer_id INTEGER NOT NULL, customer_name TEXT NOT NULL, warehouse_id INTEGER NOT NULL, biller_id INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '', staff_note TEXT NOT NULL DEFAULT '', total INTEGER NOT NULL, items TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS expense_categories (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS employees (id INTEGER PRIMARY KEY, nama_pegawai TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS expenses (id INTEGER PRIMARY KEY, reference TEXT NOT NULL, category_id INTEGER NOT NULL,
  warehouse_id INTEGER NOT NULL, amount INTEGER NOT NULL, paid_by TEXT NOT NULL, note TEXT NOT NULL DEFAULT '',
  date TEXT NOT NULL, user_id INTEGER NOT NULL, register_id INTEGER);
CREATE TABLE IF NOT EXISTS bank_mutations (id INTEGER PRIMARY KEY, bank TEXT NOT NULL, amount INTEGER NOT NULL,
  sender_name TEXT NOT NULL, date TEXT NOT NULL, token TEXT, used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS attachments (name TEXT PRIMARY KEY, mime TEXT NOT NULL, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS idempotency (key TEXT NOT NULL, user_id INTEGER NOT NULL, fingerprint TEXT NOT NULL,
  status INTEGER NOT NULL, body TEXT NOT NULL, PRIMARY KEY (key, user_id));
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql");
}

namespace {

// Deterministic pseudo-random numbers, so every fresh shop is the same shop.
struct Rng {
  // The start value is fixed, so the results depend on the order and number of draws. An extra
  // draw in add_goods changes all goods that come after it.
  unsigned long long state = 20261215;
  unsigned next(unsigned bound) {
    // The multiplication is meant to overflow; unsigned arithmetic wraps at 64 bits, which is this
    // generator's modulus.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Takes the high bits, because the low bits of such a generator repeat after short cycles. The
    // result runs from 0 to bound - 1, and bound must not be 0.
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

// An EAN-13 barcode: twelve digits and their check digit.
std::string ean13(const std::string& twelve) {
  int sum = 0;
  // Weights alternate 1 and 3 from the left. For 899100000007 the sum is 17 + 3 × 17 = 68.
  for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The digit fills the sum up to the next multiple of ten, so 68 gives 2. The outer remainder
  // turns 10 into 0 when the sum already ends in 0.
  return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Starting from 100000000 keeps the number at nine digits, and so twelve with the prefix, for ids
// up to 128571428. Different ids give different codes, which the UNIQUE column needs.
std::string barcode_of(long long id) { return ean13("899" + std::to_string(100000000 + id * 7)); }

// Writes a product with its units and its stock in both warehouses. Remainders of the id pick the
// special cases, so they land on known products. featured_every must not be 0, and the caller
// provides the transaction.
void add_goods(Db& db, Rng& rng, long long id, const std::string& name, long long featured_every) {
  // Prices run from 2500 to 32000 in steps of 500.
  long long price = (5 + rng.next(60)) * 500;
  // Cost is 70 to 94 percent of the price, rounded down: a price of 10000 and a draw of 12 give
  // 8200.
  long long cost = price * (70 + rng.next(25)) / 100;
  if (id % 23 == 0) cost = price + 1000;  // priced below cost
  // The average cost lies up to 200 above or below the cost, in steps of 100.
  long long avg_cost = cost + static_cast<long long>(rng.next(5)) * 100 - 200;
  // 0 means no promotion. The lowest price is 2500, so a promotional price is at least 2000.
  long long promo = id % 17 == 0 ? price - 500 : 0;
  db.exec(
      "INSERT INTO products (id, code, name, unit_id, price, cost, avg_cost, promo_price, featured, views, image) "
      "VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      {id, barcode_of(id), name, price, cost, avg_cost, promo, id % featured_every == 0 ? 1 : 0, rng.next(500),
       "thumb-" + std::to_string(id) + ".png"});
  // The base unit needs its own row with factor 1, since a sale looks up each unit in
  // product_units and refuses the line when none is found.
  db.exec("INSERT INTO product_units (product_id, unit_id, konversi, price) VALUES (?1, 1, 1, ?2)", {id, price});
  if (id % 3 == 0) {
    // A third of the goods also come in boxes, of 12 for even ids and 24 for odd ones, at 5
    // percent below the loose price. Product 3 at 3000 would cost 68400 a box, which is 72000 less
    // 3600.
    long long per_box = id % 2 == 0 ? 12 : 24;
    db.exec("INSERT INTO product_units (product_id, unit_id, konversi, price) VALUES (?1, 2, ?2, ?3)",
            {id, per_box, price * per_box * 95 / 100});
  }
  for (int w = 1; w <= 2; ++w) {
    // Gives the shop sold-out goods, goods with 3 left, which is under the default alert level of
    // 5, and goods with 20 to 219. The second warehouse gets half of its own draw, rounded down,
    // so 3 becomes 1.
    long long qty = id % 19 == 0 ? 0 : (id % 7 == 0 ? 3 : 20 + rng.next(200));
    db.exec("INSERT INTO stock (product_id, warehouse_id, quantity) VALUES (?1, ?2, ?3)",
            {id, w, w == 2 ? qty / 2 : qty});
  }
}

}  // namespace

void seed_shop(Db& db, const std::string& username, const std::string& password_hash) {
  // Any product at all means the shop is in use, and nothing is touched then, not even the login
  // passed in. Products and the rest are committed together, so one count is enough to tell.
  if (db.scalar("SELECT count(*) FROM products") != 0) return;
  Transaction tx(db);
  // The ids are fixed because add_goods puts stock into warehouses 1 and 2 and the seeded user
  // belongs to warehouse 1.
  db.exec("INSERT INTO warehouses (id, name, code) VALUES (1, 'Gudang Utama', 'GU'), (2, 'Toko Cabang Dago', 'TCD')");
  db.exec(
      "INSERT INTO billers (id, name, invoice_footer) VALUES (1, 'Toko Sarivo Makmur', "
      "'Terima kasih telah berbelanja. Barang yang sudah dibeli tidak dapat dikembalikan.'), "
      "(2, 'Sarivo Grosir', '')");
  // The password arrives already hashed and is stored as given.
  db.exec(
      "INSERT INTO users (id, username, email, password_hash, first_name, last_name, warehouse_id, biller_id) "
      "VALUES (1, ?1, 'kasir@sarivo.id', ?2, 'Sinta', 'Wulandari', 1, 1)",
      {username, password_hash});
  // Must keep id 1: submit_sale gives this customer no points and no credit. The people below get
  // the ids after it.
  db.exec("INSERT INTO customers (id, name, company) VALUES (1, 'Pelanggan Umum', '')");
  const std::array<const char*, 20> people = {"Budi Santoso",   "Siti Rahayu",     "Agus Setiawan",  "Dewi Lestari",
                                              "Rudi Hartono",   "Rina Marlina",    "Joko Prasetyo",  "Ani Suryani",
                                              "Hendra Gunawan", "Maya Sari",       "Bambang Irawan", "Lina Kusuma",
                                              "Eko Saputra",    "Fitri Handayani", "Yusuf Hidayat",  "Nur Aini",
                                              "Dedi Kurniawan", "Wati Susanti",    "Fajar Nugroho",  "Indah Permata"};
  const std::array<const char*, 5> cities = {"Bandung", "Jakarta", "Cimahi", "Sumedang", "Garut"};
  // The index spreads the variants: every third customer gets a payment term and a debt limit,
  // every fourth a company name. The phone numbers differ because each step adds 7919.
  for (size_t i = 0; i < people.size(); ++i) {
    std::string phone = "0812" + std::to_string(30000000 + i * 7919);
    db.exec(
        "INSERT INTO customers (name, company, phone, address, city, payment_term, limit_hutang) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {people[i], i % 4 == 0 ? std::string("Warung ") + people[i] : std::string(), phone,
         "Jl. Merdeka No. " + std::to_string(i + 1), cities[i % cities.size()], i % 3 == 0 ? 14 : 0,
         i % 3 == 0 ? 2000000 : 0});
  }
  // A customer whose number was typed wrong: a sale on credit must fix it first.
  db.exec(
      "INSERT INTO customers (name, company, phone, address, city) "
      "VALUES ('Rahmat Hidayat', 'Toko Rahmat', '0812-77', 'Jl. Pasar Baru 3', 'Bandung')");
  // The codes are what a payment names in paid_by. The bank transfers seeded below use the same
  // codes as their bank.
  db.exec(
      "INSERT INTO payment_methods (code, name, grp, sort) VALUES ('CASH', 'Tunai', 'cash', 1), "
      "('TRANSFER BCA', 'Transfer BCA', 'cheque', 2), ('TRANSFER MANDIRI', 'Transfer Mandiri', 'cheque', 3), "
      "('QRIS', 'QRIS', 'other', 4), ('DEBIT', 'Kartu Debit', 'cc', 5)");
  // add_goods refers to unit 1 for single pieces and unit 2 for boxes by number.
  db.exec(
      "INSERT INTO units (id, code, name) VALUES (1, 'pcs', 'Pcs'), (2, 'box', 'Box'), (3, 'dus', 'Dus'), (4, 'kg', "
      "'Kg')");
  db.exec(
      "INSERT INTO expense_categories (id, name) VALUES (1, 'Gaji Pegawai'), (2, 'Listrik & Air'), (3, "
      "'Transportasi'), (4, 'Kebersihan')");
  db.exec("INSERT INTO employees (id, nama_pegawai) VALUES (1, 'Andi'), (2, 'Rini'), (3, 'Teguh')");

  const std::array<const char*, 15> kinds = {"Beras",       "Gula Pasir",    "Minyak Goreng", "Teh Celup",
                                             "Kopi Bubuk",  "Mie Instan",    "Sabun Mandi",   "Sampo",
                                             "Susu Kental", "Kecap Manis",   "Saus Sambal",   "Biskuit",
                                             "Air Mineral", "Tepung Terigu", "Deterjen"};
  const std::array<const char*, 20> brands = {
      "Sari",  "Makmur", "Jaya",   "Sentosa", "Mekar", "Indah",     "Bintang", "Mulia",   "Abadi",  "Lestari",
      "Harum", "Segar",  "Berkah", "Rasa",    "Prima", "Nusantara", "Citra",   "Mentari", "Cahaya", "Sejahtera"};
  Rng rng;
  long long id = 0;
  // Crosses 20 brands with 15 kinds into products 1 to 300, with the kind changing fastest:
  // product 1 is "Beras Sari" and product 16 "Beras Makmur".
  for (size_t b = 0; b < brands.size(); ++b) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      ++id;
      add_goods(db, rng, id, std::string(kinds[k]) + " " + brands[b], 11);
    }
  }
  // Nominal services: no stock; the quantity is the amount of money.
  const std::array<std::tuple<const char*, const char*, const char*, long long, long long>, 4> nominal = {{
      {"NOM-TOPUP", "Top Up E-Wallet", "topup", 1000, 1000},
      {"NOM-TARIK", "Tarik Tunai", "tarik_tunai", 2000, 0},
      {"NOM-PULSA", "Pulsa Semua Operator", "digital", 1500, 500},
      {"NOM-TRANSFER", "Transfer Tunai", "transfer_tunai", 5000, 1500},
  }};
  // These follow the goods as products 301 to 304. They get no stock row, and need none, as their
  // kinds are left out of the stock check.
  for (const auto& [code, name, kind, fee, admin] : nominal) {
    ++id;
    db.exec(
        "INSERT INTO products (id, code, name, type, txn_kind, unit_id, price, cost, avg_cost, fee, admin, featured, "
        "image) "
        "VALUES (?1, ?2, ?3, 'service', ?4, 1, 1, 0, 0, ?5, ?6, 1, ?7)",
        {id, code, name, kind, fee, admin, "thumb-" + std::to_string(id) + ".png"});
    // Factor 1 is what makes quantity 50000 mean 50000 rupiah; a factor of 2 would double the
    // amount charged.
    db.exec("INSERT INTO product_units (product_id, unit_id, konversi, price) VALUES (?1, 1, 1, 1)", {id});
  }
  // Incoming transfers the bank has seen today, for the mutation check.
  db.exec(
      "INSERT INTO bank_mutations (bank, amount, sender_name, date) VALUES "
      "('TRANSFER BCA', 50000, 'BUDI SANTOSO', date('now','localtime')), "
      "('TRANSFER BCA', 125000, 'SITI RAHAYU', date('now','localtime')), "
      "('TRANSFER MANDIRI', 75000, 'AGUS SETIAWAN', date('now','localtime')), "
      "('TRANSFER MANDIRI', 200000, 'DEWI LESTARI', date('now','localtime'))");
  tx.commit();
}

// Adds only what is lacking and removes nothing, so a total at or below the present count changes
// nothing. The products from seed_shop count toward it.
void seed_products(Db& db, long long total) {
  long long have = db.scalar("SELECT count(*) FROM products");
  if (have >= total) return;
  const std::array<const char*, 30> kinds = {
      "Beras",        "Gula Pasir",  "Minyak Goreng", "Teh Celup",  "Kopi Bubuk",   "Mie Instan", "Sabun Mandi",
      "Sampo",        "Susu Kental", "Kecap Manis",   "Saus Sambal", "Biskuit",     "Air Mineral", "Tepung Terigu",
      "Deterjen",     "Pasta Gigi",  "Sikat Gigi",    "Tisu Wajah", "Popok Bayi",   "Susu Bubuk", "Sarden",
      "Kornet",       "Margarin",    "Roti Tawar",    "Wafer",      "Permen",       "Cokelat",    "Sirup",
      "Pewangi Baju", "Sabun Cuci Piring"};
  const std::array<const char*, 20> brands = {
      "Sari",  "Makmur", "Jaya",   "Sentosa", "Mekar", "Indah",     "Bintang", "Mulia",   "Abadi",  "Lestari",
      "Harum", "Segar",  "Berkah", "Rasa",    "Prima", "Nusantara", "Citra",   "Mentari", "Cahaya", "Sejahtera"};
  const std::array<const char*, 12> sizes = {"50 g",   "100 g",  "250 g",  "500 g",  "1 kg",   "2 kg",
                                             "250 ml", "600 ml", "1 L",    "Sachet", "Refill", "Jumbo"};
  const std::array<const char*, 10> flavours = {"Original", "Pedas", "Manis",  "Melati", "Jeruk",
                                                "Stroberi", "Vanila", "Cokelat", "Mint",   "Lemon"};
  // In SQLite an insert outside a transaction is committed on its own, which would make a large
  // catalog very slow to write.
  Transaction tx(db);
  Rng rng;
  // Continues after the highest id instead of the count, which would hit existing ids if there are
  // gaps.
  long long id = db.scalar("SELECT COALESCE(max(id), 0) FROM products");
  for (long long n = 0; have + n < total; ++n) {
    ++id;
    auto i = static_cast<size_t>(n);
    // The running number is read like digits of mixed size: 30 kinds turn fastest, then 20 brands,
    // then sizes and flavours. Number 631 becomes "Gula Pasir Makmur 100 g Original".
    std::string name = std::string(kinds[i % kinds.size()]) + " " + brands[(i / kinds.size()) % brands.size()];
    // One size covers all 600 pairs of kind and brand, so dividing by 600 leaves the number that
    // picks the size.
    i /= kinds.size() * brands.size();
    name += std::string(" ") + sizes[i % sizes.size()];
    i /= sizes.size();
    name += std::string(" ") + flavours[i % flavours.size()];
    // After 72000 names each combination has been used once, so a counter is added. Number 72000
    // is "Beras Sari 50 g Original 2".
    if (i >= flavours.size()) name += " " + std::to_string(i / flavours.size() + 1);
    // Features one product in 97 instead of one in 11, so the featured list grows slowly in a big
    // catalog.
    add_goods(db, rng, id, name, 97);
  }
  tx.commit();
}

}  // namespace demo
