#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sarivo::platform {

namespace {

// A call that cannot finish in this time (a hung or prompting secret
// service) is cancelled and reported, never left waiting.
constexpr std::chrono::seconds kDeadline{10};

const SecretSchema* schema() {
  static const SecretSchema s = {"id.sarivo.pos.desktop.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &s;
}

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown secret service failure";
  if (error) g_error_free(error);
  return text;
}

// Runs f(cancellable), cancelling it when the deadline passes first.
template <typename F>
auto with_deadline(F&& f) {
  std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), g_object_unref);
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done_cv.wait_for(lock, kDeadline, [&] { return done; })) g_cancellable_cancel(cancellable.get());
  });
  auto result = f(cancellable.get());
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_cv.notify_one();
  watchdog.join();
  return result;
}

std::string timeout_text(GError* error) {
  if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return "the secret service did not answer within " + std::to_string(kDeadline.count()) + " s";
  }
  return take_error(error);
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(SecretService* service) : service_(service) {}
  ~SecretServiceStore() override { g_object_unref(service_); }

  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex_);
    GError* error = nullptr;
    // Binary lookup: the value's length travels with it, so a NUL inside
    // cannot cut it short.
    SecretValue* secret = with_deadline([&](GCancellable* c) {
      return secret_password_lookup_binary_sync(schema(), c, &error, "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
    });
    if (error != nullptr) return Failure{timeout_text(error)};
    if (secret == nullptr) {
      // Nothing comes back from a locked keyring that no prompt unlocked;
      // that is not "nothing stored".
      if (auto locked = locked_entry(service, account)) return Failure{*locked};
      return std::optional<std::string>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret, &length);
    std::string value(bytes, length);
    secret_value_unref(secret);
    return std::optional<std::string>(std::move(value));
  }

  Result<void> write(const std::string& service, const std::string& account, const std::string& label,
                     const std::string& value) override {
    std::lock_guard lock(mutex_);
    GError* error = nullptr;
    gboolean ok = with_deadline([&](GCancellable* c) {
      // The default collection is the login keyring: kept across logons.
      SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
      gboolean stored =
          secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, c, &error,
                                            "service", service.c_str(), "account", account.c_str(), nullptr);
      secret_value_unref(secret);
      return stored;
    });
    if (!ok || error != nullptr) return Failure{timeout_text(error)};
    return {};
  }

  Result<void> remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex_);
    GError* error = nullptr;
    with_deadline([&](GCancellable* c) {
      return secret_password_clear_sync(schema(), c, &error, "service", service.c_str(), "account", account.c_str(),
                                        nullptr);
    });
    if (error != nullptr) return Failure{timeout_text(error)};
    return {};
  }

 private:
  // Why a lookup that found nothing may be wrong: a matching item, or the
  // default collection, is locked. nullopt when neither is.
  std::optional<std::string> locked_entry(const std::string& service, const std::string& account) {
    GHashTable* attributes = secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(),
                                                     nullptr);
    GError* error = nullptr;
    GList* items = with_deadline([&](GCancellable* c) {
      return secret_service_search_sync(service_, schema(), attributes, SECRET_SEARCH_ALL, c, &error);
    });
    g_hash_table_unref(attributes);
    if (error != nullptr) return timeout_text(error);
    bool locked = false;
    for (GList* i = items; i != nullptr; i = i->next) locked |= secret_item_get_locked(SECRET_ITEM(i->data)) != FALSE;
    g_list_free_full(items, g_object_unref);
    if (locked) return "the keyring is locked";
    SecretCollection* collection = with_deadline([&](GCancellable* c) {
      return secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, &error);
    });
    if (error != nullptr) return timeout_text(error);
    if (collection == nullptr) return std::nullopt;
    locked = secret_collection_get_locked(collection) != FALSE;
    g_object_unref(collection);
    if (locked) return "the keyring is locked";
    return std::nullopt;
  }

  SecretService* service_;
  std::mutex mutex_;
};

}  // namespace

Result<SecretStore*> secret_store() {
  static std::mutex mutex;
  static std::unique_ptr<SecretServiceStore> store;
  // The last attempt's failure: a caller that waited for that very attempt (the start's
  // warm-up, say) takes it instead of waiting out a hung service a second time.
  static std::optional<std::string> failure;
  static std::chrono::steady_clock::time_point failed_at;
  const auto asked = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex);
  if (store) return store.get();
  if (failure && failed_at >= asked) return Failure{*failure};
  GError* error = nullptr;
  SecretService* service =
      with_deadline([&](GCancellable* c) { return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &error); });
  if (service == nullptr) {
    failure = timeout_text(error);
    failed_at = std::chrono::steady_clock::now();
    return Failure{*failure};
  }
  store = std::make_unique<SecretServiceStore>(service);
  return store.get();
}

}  // namespace sarivo::platform
