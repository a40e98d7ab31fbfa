#pragma once
// The fuzz targets' update signing key: fixed, so that the seed maker's
// signed manifests verify in the target. Signatures in the minisign format.
#include <sodium.h>

#include <cstring>
#include <string>
#include <string_view>

#include "services/base64.h"

namespace sarivo::fuzzing {

inline constexpr const char* kPlatform = "linux-x86_64";
inline constexpr unsigned char kKeyId[8] = {0x51, 0x7a, 0x22, 0x09, 0xc4, 0x3e, 0x10, 0x8b};

struct Keys {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

inline const Keys& keys() {
  static const Keys k = [] {
    Keys out{};
    if (sodium_init() < 0) __builtin_trap();
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::memset(seed, 0x5a, sizeof seed);
    crypto_sign_seed_keypair(out.pk, out.sk, seed);
    return out;
  }();
  return k;
}

inline std::string public_key_file_base64() {
  std::string raw = "Ed" + std::string(reinterpret_cast<const char*>(kKeyId), 8) +
                    std::string(reinterpret_cast<const char*>(keys().pk), crypto_sign_PUBLICKEYBYTES);
  return base64_encode("untrusted comment: fuzz public key\n" + base64_encode(raw) + "\n");
}

// The packages the seed maker signs.
inline bool is_signed_package(std::string_view package) {
  return package == "sarivo-pos 2.0.0" || package == "sarivo-pos 1.4.1 legacy";
}

// The base64 of a .minisig file for `package` (prehashed "ED" or legacy "Ed").
inline std::string sign_file_base64(std::string_view package, const std::string& trusted, bool legacy) {
  unsigned char sig[crypto_sign_BYTES];
  if (legacy) {
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         keys().sk);
  } else {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, keys().sk);
  }
  std::string signature_line = std::string(legacy ? "Ed" : "ED") +
                               std::string(reinterpret_cast<const char*>(kKeyId), 8) +
                               std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  std::string global_input = std::string(reinterpret_cast<const char*>(sig), sizeof sig) + trusted;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), keys().sk);
  return base64_encode("untrusted comment: signature from fuzz key\n" + base64_encode(signature_line) +
                       "\ntrusted comment: " + trusted + "\n" +
                       base64_encode(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
}

}  // namespace sarivo::fuzzing
