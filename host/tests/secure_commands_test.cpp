// Credential commands against the real secret service. Each suite needs its
// own process and session bus (see with_keyring.sh and CMakeLists.txt).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "services/sql_service.h"

namespace sarivo {
namespace {

// Sends the credential commands through the same table and dispatch as the bridge. The stored
// values live in the session's secret service and not in this object, so they outlast it and pass
// from one test to the next within a session. ctx_ is built from sql_, which must stay declared
// above it.
class Secure {
 public:
  CommandResult run(const std::string& command, const Json& args) {
    // Unwrapped without a check: a wrong account name gets through prepare and is refused by the
    // command itself.
    return run_command(table_.prepare(command, args, true).value(), ctx_);
  }
  CommandResult get(const std::string& account) { return run("secure_get", {{"account", account}}); }
  CommandResult set(const std::string& account, const std::string& value) {
    return run("secure_set", {{"account", account}, {"value", value}});
  }
  CommandResult del(const std::string& account) { return run("secure_delete", {{"account", account}}); }

 private:
  CommandTable table_ = build_command_table();
  SqlService sql_{std::filesystem::temp_directory_path(), false};
  HostContext ctx_{sql_};
};

TEST(Keyring, StoresReadsAndDeletesBothAccounts) {
  Secure s;
  for (const char* account : {"session", "password"}) {
    // Expects null, so neither account may have been stored before this test; a missing entry is a
    // success with null, not an error.
    auto fresh = s.get(account);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_TRUE(fresh.value().is_null());
    // The account name ends the value, so two accounts sharing one entry would show up.
    const std::string value = std::string("{\"host\":\"https://toko.example\",\"token\":\"abc\"} ") + account;
    ASSERT_TRUE(s.set(account, value).ok());
    EXPECT_EQ(s.get(account).value(), value);
    ASSERT_TRUE(s.set(account, "   ").ok());  // replaced; spaces are a value
    EXPECT_EQ(s.get(account).value(), "   ");
  }
  auto deleted = s.del("password");
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(deleted.value().is_null());
  EXPECT_TRUE(s.get("password").value().is_null());
  EXPECT_TRUE(s.del("password").ok());         // nothing to delete is fine
  EXPECT_EQ(s.get("session").value(), "   ");  // the other account is untouched
}

TEST(Keyring, RefusesOtherAccountsAndEmptyValuesInTheirOrder) {
  Secure s;
  // Names must match exactly: a capital letter or a space at either end is enough for a refusal.
  for (const char* bad : {"Session", "session ", " password", "other", ""}) {
    EXPECT_EQ(s.get(bad).error(), "Akun credential tidak diizinkan.") << bad;
    EXPECT_EQ(s.set(bad, "x").error(), "Akun credential tidak diizinkan.") << bad;
    EXPECT_EQ(s.del(bad).error(), "Akun credential tidak diizinkan.") << bad;
  }
  // Both arguments are wrong here and the value's message wins, so the empty value is checked
  // before the account.
  EXPECT_EQ(s.set("other", "").error(), "Credential kosong tidak boleh disimpan.");
  EXPECT_EQ(s.set("session", "").error(), "Credential kosong tidak boleh disimpan.");
}

TEST(Keyring, LimitIs1280Utf16UnitsAndTextRoundTrips) {
  Secure s;
  const std::string astral = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  std::string at_limit;
  // 640 characters of two units each make 1280 UTF-16 units but 2560 UTF-8 bytes, so a limit
  // counted in bytes would refuse this and one counted in characters would allow twice as much.
  for (int i = 0; i < 640; ++i) at_limit += astral;
  ASSERT_TRUE(s.set("password", at_limit).ok());
  EXPECT_EQ(s.get("password").value(), at_limit);
  // One more letter makes 1281 units, the first length refused.
  auto over = s.set("password", at_limit + "a");
  EXPECT_EQ(over.error().rfind("Credential store tidak dapat ditulis: ", 0), 0u) << over.error();
  EXPECT_EQ(s.get("password").value(), at_limit);  // the old value stays
  ASSERT_TRUE(s.set("password", std::string(1280, 'a')).ok());
  EXPECT_FALSE(s.set("password", std::string(1281, 'a')).ok());

  const std::string text = "Kata sandi: Pässwörd ✓ 日本 \"quoted\" \\ \n tab\t";
  ASSERT_TRUE(s.set("password", text).ok());
  EXPECT_EQ(s.get("password").value(), text);
  // The length is given because a string built from the bare literal would stop at the NUL.
  const std::string nul("a\0b", 3);  // reads back whole, never cut at the NUL
  ASSERT_TRUE(s.set("password", nul).ok());
  EXPECT_EQ(s.get("password").value(), nul);
}

// The login keyring locked, and no prompter on this bus to unlock it.
TEST(LockedKeyring, ReadingFailsInsteadOfLookingSignedOut) {
  Secure s;
  // Stored while the keyring is still open, so that the later failure comes from the lock and not
  // from a missing entry.
  ASSERT_TRUE(s.set("session", "{\"token\":\"t\"}").ok());
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  SecretCollection* login =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(login, nullptr);
  // The list only borrows the collection: g_list_free releases the list cells, and login keeps its
  // own reference until the end.
  GList* objects = g_list_append(nullptr, login);
  secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  g_list_free(objects);
  // Confirms the lock took hold; with an open keyring the reads below would prove nothing.
  ASSERT_TRUE(secret_collection_get_locked(login));

  // The account never stored must fail as well: a null answer would be the same as "nothing
  // saved", which a locked keyring cannot know.
  for (const char* account : {"session", "password"}) {  // stored and never stored
    auto r = s.get(account);
    ASSERT_FALSE(r.ok()) << account;
    EXPECT_EQ(r.error().rfind("Credential store tidak dapat dibaca: ", 0), 0u) << r.error();
  }
  g_object_unref(login);
  g_object_unref(service);
}

TEST(NoSecretService, EveryCallFailsWithTheLayersText) {
  Secure s;
  // All three calls run, in this order, before the loop looks at the first result.
  for (auto r : {s.get("session"), s.set("session", "x"), s.del("session")}) {
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(r.error().find("Credential store"), std::string::npos) << r.error();  // setup failed, no prefix
  }
  // The account name is checked before the secret service is needed, so this refusal keeps its own
  // text even here.
  EXPECT_EQ(s.get("Session").error(), "Akun credential tidak diizinkan.");
}

// A peer that owns the secret service's name and never answers.
TEST(HungSecretService, FailsWithinTheDeadline) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  // Installed before the name is requested, so no call to that name can arrive unfiltered.
  g_dbus_connection_add_filter(
      bus,
      [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
        // Only incoming method calls are dropped. Replies have to pass, or the RequestName call
        // below would never get its answer.
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
          // The filter owns the message it is given, so dropping it means releasing it here.
          g_object_unref(message);
          return nullptr;  // swallowed: the caller waits
        }
        return message;
      },
      nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(reply, nullptr) << (error ? error->message : "");
  g_variant_unref(reply);

  Secure s;
  auto start = std::chrono::steady_clock::now();
  auto r = s.get("session");
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  // The text shows that the wait ran out, rather than that the service could not be found.
  EXPECT_NE(r.error().find("did not answer"), std::string::npos) << r.error();
  EXPECT_LT(waited, std::chrono::seconds(20));
  g_object_unref(bus);
}

}  // namespace
}  // namespace sarivo
