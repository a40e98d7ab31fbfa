#pragma once

#include "db.h"

namespace demo {

// Creates the tables (when missing) and, when the shop is empty, the sample
// shop. `password_hash` is the demo user's stored hash.
void create_schema(Db& db);
void seed_shop(Db& db, const std::string& username, const std::string& password_hash);
// Adds generated goods until the shop holds `total` products (none removed).
void seed_products(Db& db, long long total);

}  // namespace demo
