/*
 * Keeps secrets in the Windows Credential Manager through its read, write and delete calls. The
 * three operations build the same target name from service and account, so they meet on one entry.
 * Text is UTF-8 on the caller's side and is converted on the way in and out. A missing entry is an
 * ordinary outcome for reading and removing; other errors return the system's text.
 */
#include "platform/secret_store.h"

#include <windows.h>
// wincred.h needs windows.h first.
#include <wincred.h>

#include <memory>

#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

// CredReadW allocates the credential and its strings as one block, which CredFree releases.
struct CredentialFree {
  void operator()(CREDENTIALW* c) const { CredFree(c); }
};

// One generic credential per (service, account): target "account.service",
// user name the account, the value as UTF-16 little-endian.
class CredentialManagerStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target(service, account).c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      DWORD error = GetLastError();
      // Nothing stored is a success with an empty optional, so callers can tell it from a store
      // that failed.
      if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
      return Failure{win::system_text(error)};
    }
    std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    // The blob has no terminating null and its size is in bytes, so the length is given: 12 bytes
    // are 6 UTF-16 units.
    std::wstring value(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                       credential->CredentialBlobSize / sizeof(wchar_t));
    return std::optional<std::string>(win::narrow(value));
  }

  Result<void> write(const std::string& service, const std::string& account, const std::string&,
                     const std::string& value) override {
    // The credential holds bare pointers into these three strings, so they must live until
    // CredWriteW returns.
    std::wstring name = target(service, account);
    std::wstring user = win::widen(account);
    std::wstring secret = win::widen(value);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.UserName = user.data();
    // Kept across logons, and able to follow a roaming user to other computers.
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<BYTE*>(secret.data());
    if (!CredWriteW(&credential, 0)) return Failure{win::last_error_text()};
    return {};
  }

  Result<void> remove(const std::string& service, const std::string& account) override {
    if (!CredDeleteW(target(service, account).c_str(), CRED_TYPE_GENERIC, 0)) {
      DWORD error = GetLastError();
      if (error != ERROR_NOT_FOUND) return Failure{win::system_text(error)};
    }
    return {};
  }

 private:
  static std::wstring target(const std::string& service, const std::string& account) {
    return win::widen(account + "." + service);
  }
};

}  // namespace

Result<SecretStore*> secret_store() {
  static CredentialManagerStore store;  // the Credential Manager needs no setting up
  return &store;
}

}  // namespace sarivo::platform
