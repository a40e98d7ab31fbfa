#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/glib_ptr.h"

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

// Runs f(cancellable), cancelling it when the deadline passes first.
template <typename F>
auto with_deadline(F&& f) {
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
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

std::string timeout_text(const GErrorPtr& error) {
  if (!error) return "unknown secret service failure";
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return "the secret service did not answer within " + std::to_string(kDeadline.count()) + " s";
  }
  return error->message;
}

void free_object_list(GList* list) { g_list_free_full(list, g_object_unref); }

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(GObjectPtr<SecretService> service) : service_(std::move(service)) {}

  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex_);
    GErrorPtr error;
    // Binary lookup: the value's length travels with it, so a NUL inside
    // cannot cut it short.
    Owned<SecretValue, secret_value_unref> secret(with_deadline([&](GCancellable* c) {
      return secret_password_lookup_binary_sync(schema(), c, out(error), "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
    }));
    if (error) return Failure{timeout_text(error)};
    if (!secret) {
      // Nothing comes back from a locked keyring that no prompt unlocked;
      // that is not "nothing stored".
      if (auto locked = locked_entry(service, account)) return Failure{*locked};
      return std::optional<std::string>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
  }

  Result<void> write(const std::string& service, const std::string& account, const std::string& label,
                     const std::string& value) override {
    std::lock_guard lock(mutex_);
    GErrorPtr error;
    gboolean ok = with_deadline([&](GCancellable* c) {
      // The default collection is the login keyring: kept across logons.
      Owned<SecretValue, secret_value_unref> secret(
          secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
      return secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), c,
                                               out(error), "service", service.c_str(), "account", account.c_str(),
                                               nullptr);
    });
    if (!ok || error) return Failure{timeout_text(error)};
    return {};
  }

  Result<void> remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex_);
    GErrorPtr error;
    with_deadline([&](GCancellable* c) {
      return secret_password_clear_sync(schema(), c, out(error), "service", service.c_str(), "account", account.c_str(),
                                        nullptr);
    });
    if (error) return Failure{timeout_text(error)};
    return {};
  }

 private:
  // Why a lookup that found nothing may be wrong: a matching item, or the
  // default collection, is locked. nullopt when neither is.
  std::optional<std::string> locked_entry(const std::string& service, const std::string& account) {
    Owned<GHashTable, g_hash_table_unref> attributes(
        secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
    GErrorPtr error;
    Owned<GList, free_object_list> items(with_deadline([&](GCancellable* c) {
      return secret_service_search_sync(service_.get(), schema(), attributes.get(), SECRET_SEARCH_ALL, c, out(error));
    }));
    if (error) return timeout_text(error);
    for (GList* i = items.get(); i != nullptr; i = i->next) {
      if (secret_item_get_locked(SECRET_ITEM(i->data))) return "the keyring is locked";
    }
    GObjectPtr<SecretCollection> collection(with_deadline([&](GCancellable* c) {
      return secret_collection_for_alias_sync(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c,
                                              out(error));
    }));
    if (error) return timeout_text(error);
    if (collection && secret_collection_get_locked(collection.get())) return "the keyring is locked";
    return std::nullopt;
  }

  GObjectPtr<SecretService> service_;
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
  GErrorPtr error;
  GObjectPtr<SecretService> service(with_deadline(
      [&](GCancellable* c) { return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, out(error)); }));
  if (!service) {
    failure = timeout_text(error);
    failed_at = std::chrono::steady_clock::now();
    return Failure{*failure};
  }
  store = std::make_unique<SecretServiceStore>(std::move(service));
  return store.get();
}

}  // namespace sarivo::platform
