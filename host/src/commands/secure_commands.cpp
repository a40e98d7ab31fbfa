/*
 * Reads, writes and deletes the page's secrets in the platform's secret store. Before touching the
 * store, each handler goes through open_entry, which refuses an account name outside the allowed
 * pair and otherwise hands over the store. The handler then makes one store call, with the app's
 * identifier as the service name. A store error comes back behind a prefix that tells reading,
 * writing and deleting apart.
 */
#include "app/identity.h"
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "platform/secret_store.h"
#include "services/text.h"

namespace sarivo {

namespace {

// What the store keeps at most, counted as the page counts string length.
constexpr std::size_t kMaxUtf16Units = 1280;

// An exact match, case included: "Session" is refused. This bounds the entries the page can reach
// under the app's service name.
bool allowed_account(const std::string& account) { return account == "session" || account == "password"; }

struct Account {
  std::string account;
  static auto fields() { return std::tuple{field("account", &Account::account)}; }
};

struct Secret {
  std::string account;
  std::string value;
  static auto fields() { return std::tuple{field("account", &Secret::account), field("value", &Secret::value)}; }
};

// The store for `account`, or the failure to report.
Result<platform::SecretStore*> open_entry(const std::string& account) {
  if (!allowed_account(account)) return Failure{"Akun credential tidak diizinkan."};
  return platform::secret_store();
}

CommandResult secure_get(const Account& a, HostContext&) {
  auto entry = open_entry(a.account);
  if (!entry) return entry.failure();
  auto read = entry.value()->read(identity::kIdentifier, a.account);
  if (!read) return CommandResult::failure("Credential store tidak dapat dibaca: " + read.error());
  // A read can succeed and still hold no value; the page then gets null, which it can tell apart
  // from a failed read.
  if (!read.value()) return CommandResult::success(nullptr);
  return CommandResult::success(*read.value());
}

CommandResult secure_set(const Secret& a, HostContext&) {
  const std::string& value = a.value;
  if (value.empty()) return CommandResult::failure("Credential kosong tidak boleh disimpan.");
  const std::string& account = a.account;
  auto entry = open_entry(account);
  if (!entry) return entry.failure();
  // Counted in UTF-16 units, not bytes: 1280 times "é" is 2560 bytes of UTF-8 and still passes,
  // since the limit itself is allowed.
  if (utf16_length(value) > kMaxUtf16Units) {
    return CommandResult::failure("Credential store tidak dapat ditulis: the secret is longer than " +
                                  std::to_string(kMaxUtf16Units) + " UTF-16 code units");
  }
  const std::string service = identity::kIdentifier;
  // The third argument joins account and service, for example "session." followed by the
  // identifier, so the two accounts get different texts.
  auto wrote = entry.value()->write(service, account, account + "." + service, value);
  if (!wrote) return CommandResult::failure("Credential store tidak dapat ditulis: " + wrote.error());
  return CommandResult::success();
}

CommandResult secure_delete(const Account& a, HostContext&) {
  const std::string& account = a.account;
  auto entry = open_entry(account);
  if (!entry) return entry.failure();
  auto removed = entry.value()->remove(identity::kIdentifier, account);
  if (!removed) return CommandResult::failure("Credential store tidak dapat dihapus: " + removed.error());
  return CommandResult::success();
}

}  // namespace

void add_secure_commands(CommandTable& table) {
  // The secret service is a D-Bus peer that may be slow or hung: off the UI loop.
  table.add(command<Account>("secure_get", Exec::Worker, secure_get));
  table.add(command<Secret>("secure_set", Exec::Worker, secure_set));
  table.add(command<Account>("secure_delete", Exec::Worker, secure_delete));
}

}  // namespace sarivo
