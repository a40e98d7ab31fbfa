/*
 * Checks an update package against a minisign signature and public key, each unwrapped from base64
 * and split into lines. The key is parsed first, then the signature file's shape, algorithm and
 * key id are checked. Only then does the cryptography run: first the signature over the data, then
 * the global one over that signature and the trusted comment. The version is looked up last, so it
 * is read from a comment whose signature has already verified. The first step that fails ends the
 * check with its own message.
 */
#include "services/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "services/base64.h"

namespace sarivo {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// A newline ends a line rather than separating two, so "a\nb\n" and "a\nb" both give two lines,
// and the exact line counts demanded below hold with or without a final newline. Blank lines in
// between still count. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct PublicKey {
  unsigned char id[kKeyIdBytes];
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
};

Result<PublicKey> parse_public_key(std::string_view file_base64) {
  auto file = base64_decode_strict(file_base64);
  if (!file) return Failure{"the update public key is not valid base64"};
  auto lines = lines_of(*file);
  if (lines.size() != 2 || lines[0].rfind("untrusted comment:", 0) != 0) {
    return Failure{"the update public key is not a minisign public key"};
  }
  auto raw = base64_decode_strict(lines[1]);
  // Two algorithm bytes, the key id, then the Ed25519 key: 2 + 8 + 32 = 42 bytes. The exact size
  // keeps both copies below inside the buffer.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw->compare(0, 2, "Ed") != 0) {
    return Failure{"the update public key is not a minisign public key"};
  }
  PublicKey key{};
  std::memcpy(key.id, raw->data() + 2, kKeyIdBytes);
  std::memcpy(key.key, raw->data() + 2 + kKeyIdBytes, sizeof key.key);
  return key;
}

// Compares whole tab-separated fields: for version 1.2, "version:1.2" matches but "version:1.20"
// does not.
bool names_version(std::string_view trusted, std::string_view version) {
  while (true) {
    auto tab = trusted.find('\t');
    if (trusted.substr(0, tab) == std::string("version:") + std::string(version)) return true;
    if (tab == std::string_view::npos) return false;
    trusted.remove_prefix(tab + 1);
  }
}

}  // namespace

Result<void> minisign_verify(std::string_view data, std::string_view signature_file_base64,
                             std::string_view public_key_file_base64, std::string_view version) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return Failure{"the signature library cannot start"};
  auto parsed = parse_public_key(public_key_file_base64);
  if (!parsed) return parsed.failure();
  const PublicKey* key = &parsed.value();

  auto file = base64_decode_strict(signature_file_base64);
  if (!file) return Failure{"the update signature is not valid base64"};
  auto lines = lines_of(*file);
  if (lines.size() != 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].rfind(kTrustedPrefix, 0) != 0) {
    return Failure{"the update signature is not a minisign signature"};
  }
  auto signature = base64_decode_strict(lines[1]);
  auto global = base64_decode_strict(lines[3]);
  if (!signature || signature->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return Failure{"the update signature is not a minisign signature"};
  }
  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return Failure{"unsupported signature algorithm"};
  // The id only tells a wrong key from a changed package; the proof is the verification below.
  if (std::memcmp(signature->data() + 2, key->id, kKeyIdBytes) != 0) {
    return Failure{"the update was signed with another key"};
  }
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 2 + kKeyIdBytes);

  int verified;
  if (algorithm == "ED") {
    // Here the signature covers the 64-byte digest, not the data itself.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key->key);
  } else {
    verified =
        crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()), data.size(), key->key);
  }
  if (verified != 0) return Failure{"the update package does not match its signature"};

  // The trusted comment is signed together with the signature itself.
  std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The signed message is the 64 raw signature bytes, without algorithm and key id, followed by
  // the comment without its prefix.
  std::string signed_comment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  signed_comment.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key->key) != 0) {
    return Failure{"the trusted comment of the update signature is not signed"};
  }
  if (!names_version(trusted, version)) {
    return Failure{"the update signature does not name version " + std::string(version)};
  }
  return {};
}

}  // namespace sarivo
