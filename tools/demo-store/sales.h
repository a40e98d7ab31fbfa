#pragma once
// Helpers shared by sales, open orders and payments.

#include "store.h"

namespace demo {

Json bank_mutation_settings();                          // catalog.cpp
Json payment_method_rows(Db& db);                       // catalog.cpp: code and name, in order
long long open_register_id(Db& db, long long user_id);  // register.cpp; 0 when none

// A JSON list sent as a form field, else 422.
Json parse_list(const std::string& text, const char* what);

// Kinds of lines that carry a nominal amount instead of goods.
std::string kind_of(const Json& v);
bool nominal(const std::string& kind);

// A sale with its customer, biller and user names; 404 when there is none.
Json sale_row(Db& db, long long id);
long long balance_of(const Json& sale);
std::string status_of(long long paid, long long total);
// What a customer still owes over all their sales.
long long customer_debt(Db& db, const Json& customer_id);
// The secret part of a sale's public invoice address.
std::string invoice_token(const Store& store, long long sale_id);

void require_method(Db& db, const std::string& method);
// A transfer must carry a reserved mutation of the same bank and amount, or a
// bypass with a reason. Uses up the mutation.
void check_transfer(Db& db, const std::string& method, long long amount, const std::string& token, bool bypass,
                    const std::string& reason);
// Keeps a proof picture; returns its stored name.
std::string store_attachment(Db& db, const httplib::MultipartFormData& file, const std::string& stem);

}  // namespace demo
