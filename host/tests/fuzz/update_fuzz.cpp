// libFuzzer target: the update path as the network feeds it, before anything
// is trusted: the manifest (JSON), its version against the running one, and
// the package checked against the manifest's minisign signature.
// Input: manifest text, then a NUL, then the package bytes.
#include <cstdint>
#include <string>

#include "fuzz_keys.h"
#include "services/minisign.h"
#include "services/semver.h"
#include "services/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarivo;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nul = input.find('\0');
  std::string_view manifest = input.substr(0, nul);
  std::string_view package = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  auto offer = read_manifest(manifest, fuzzing::kPlatform);
  if (!offer) return 0;
  const UpdateOffer& o = offer.value();
  // Precedence is an order: a version equals itself, and the running
  // version and the offered one compare the same way from either side.
  auto running = SemVer::parse("1.4.0-beta.2");
  if (!running || compare(o.semver, o.semver) != 0 || compare(o.semver, *running) != -compare(*running, o.semver)) {
    __builtin_trap();
  }
  auto reparsed = SemVer::parse(o.version);
  if (!reparsed || compare(*reparsed, o.semver) != 0) __builtin_trap();

  auto trusted = minisign_verify(package, o.signature, fuzzing::public_key_file_base64(), o.version);
  // Only the seeds' own signed packages can pass; the fuzzer cannot forge one.
  if (trusted && !fuzzing::is_signed_package(package)) __builtin_trap();
  return 0;
}
